// The password commands of the profile editor and automatic login:
// store_password, get_password and delete_password. Each runs as a task and
// holds the AppState lock across its whole read-modify-write of the store.
#pragma once

#include "app/commands.h"
#include "services/credential_keyring.h"

namespace korvath {

// Installs the three commands with the system's keyrings.
void add_credential_commands(CommandRegistry& registry);

// Installs them with the keyrings `keyrings` makes for the data folder.
void add_credential_commands(CommandRegistry& registry, CredentialKeyringFactory keyrings);

}  // namespace korvath
