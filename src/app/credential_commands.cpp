/*
 * Reads and changes saved passwords by profile id, through a vault opened afresh for each call. A
 * change loads the whole store, alters one entry and saves the whole store back; the state lock
 * makes a second change start from the result of the first. The keyring factory is passed by
 * value, so each running task has its own copy.
 */
#include "app/credential_commands.h"

#include <iostream>
#include <utility>

#include "app/app_state.h"
#include "json/writer.h"
#include "services/credential_store.h"

namespace korvath {

namespace {

using boost::asio::awaitable;

// The caller must hold the state lock, since the data folder is read from the state.
CredentialVault open_vault(const CredentialKeyringFactory& keyrings, const CommandEnv& env, const AppState& state) {
  return CredentialVault(state.data_dir, keyrings(state.data_dir), derive_legacy_credential_key(env.app), std::cerr);
}

awaitable<Reply> store_password(CredentialKeyringFactory keyrings, CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string id, args.text("profileId"));
  KORVATH_CO_TRY(std::string password, args.text("password"));
  StateLock state = co_await env.state->lock();
  CredentialVault vault = open_vault(keyrings, env, *state);
  CredentialStore store = vault.load();
  // Adds the id or replaces its earlier password in the loaded copy; the save below makes it last.
  store[id] = std::move(password);
  KORVATH_CO_CHECK(vault.save(store));
  co_return std::string(kNullReply);
}

awaitable<Reply> get_password(CredentialKeyringFactory keyrings, CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string id, args.text("profileId"));
  std::optional<std::string> password;
  {
    StateLock state = co_await env.state->lock();
    CredentialVault vault = open_vault(keyrings, env, *state);
    CredentialStore store = vault.load();
    if (auto it = store.find(id); it != store.end()) password = std::move(it->second);
  }
  // No entry answers null, while a saved empty password answers a quoted empty string, so the page
  // can tell them apart.
  if (!password) co_return std::string(kNullReply);
  co_return json::quote(*password);
}

awaitable<Reply> delete_password(CredentialKeyringFactory keyrings, CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string id, args.text("profileId"));
  StateLock state = co_await env.state->lock();
  CredentialVault vault = open_vault(keyrings, env, *state);
  CredentialStore store = vault.load();
  // Erasing an unknown id is not an error, so a repeated delete is accepted.
  store.erase(id);
  // Written on every call, also when nothing was removed.
  KORVATH_CO_CHECK(vault.save(store));
  co_return std::string(kNullReply);
}

}  // namespace

void add_credential_commands(CommandRegistry& registry) {
  add_credential_commands(registry, system_credential_keyrings);
}

void add_credential_commands(CommandRegistry& registry, CredentialKeyringFactory keyrings) {
  registry.add_task("store_password", [keyrings](CommandEnv env, Args args) {
    return store_password(keyrings, std::move(env), std::move(args));
  });
  registry.add_task("get_password", [keyrings](CommandEnv env, Args args) {
    return get_password(keyrings, std::move(env), std::move(args));
  });
  registry.add_task("delete_password", [keyrings](CommandEnv env, Args args) {
    return delete_password(keyrings, std::move(env), std::move(args));
  });
}

}  // namespace korvath
