#include "Mesh/UTF8ByteBudget.hpp"
