#include "Mesh/MeshDeliveryDecision.hpp"
