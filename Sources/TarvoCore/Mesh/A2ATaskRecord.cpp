#include "Mesh/A2ATaskRecord.hpp"
