#include "Mesh/MeshThreadRegistry.hpp"
