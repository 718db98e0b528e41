#include "Mesh/A2AAgentCardFactory.hpp"
