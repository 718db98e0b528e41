#include "Mesh/MeshHandle.hpp"
