#include "Mesh/AcceptanceGate.hpp"
