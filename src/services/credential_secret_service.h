// The credential key kept by the desktop's secret service (libsecret), one entry
// per data folder, as 64 hexadecimal digits. Built only with libsecret. Calls
// block while the service answers; used under the AppState lock.
#pragma once

#include <filesystem>
#include <memory>

#include "services/credential_keyring.h"

namespace korvath {

std::unique_ptr<CredentialKeyring> make_secret_service_keyring(const std::filesystem::path& data_dir);

}  // namespace korvath
