#include "Mesh/LivenessFrame.hpp"
