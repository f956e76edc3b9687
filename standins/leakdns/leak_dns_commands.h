#pragma once
#include "standin_command.h"

QList<StandinCommand> leakDnsCommands();
