#include "Mesh/TaskEnvelope.hpp"
