#include "Mesh/MeshCapabilityTiering.hpp"
