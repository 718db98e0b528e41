#include "Mesh/A2AAgentSkillCatalog.hpp"
