#include "Mesh/CascadeAdmission.hpp"
