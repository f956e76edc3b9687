#pragma once
#include "standin_command.h"

// The remote-configuration mirrors' sub-commands of velmora-standins.
QList<StandinCommand> mirrorsCommands();
