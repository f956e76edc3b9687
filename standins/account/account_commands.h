#pragma once
#include "standin_command.h"

// The account service's sub-commands of velmora-standins.
QList<StandinCommand> accountCommands();
