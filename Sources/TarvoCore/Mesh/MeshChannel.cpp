#include "Mesh/MeshChannel.hpp"
