#include "Mesh/A2ACapabilityDigest.hpp"
