#include "Mesh/A2AMessage.hpp"
