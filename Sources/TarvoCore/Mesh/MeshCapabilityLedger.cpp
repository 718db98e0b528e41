#include "Mesh/MeshCapabilityLedger.hpp"
