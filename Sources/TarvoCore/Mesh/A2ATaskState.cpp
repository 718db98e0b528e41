#include "Mesh/A2ATaskState.hpp"
