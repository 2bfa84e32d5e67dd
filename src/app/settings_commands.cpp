/*
 * Answers the page's settings and profile requests, one coroutine for each command name. A handler
 * that takes arguments decodes them first, so a bad one ends the command before the AppState lock
 * is asked for. File work runs under that lock, and replies that carry data are serialised from
 * local copies once it is released. Saving or loading the current profile also changes the running
 * rules, which live in the same AppState as the settings.
 */
#include "app/settings_commands.h"

#include <iostream>
#include <utility>

#include "app/app_settings.h"
#include "app/app_state.h"
#include "app/profile.h"
#include "app/profile_rules.h"
#include "app/timer_commands.h"

namespace korvath {

namespace {

using boost::asio::awaitable;

awaitable<Reply> get_settings(CommandEnv env, Args) {
  AppSettings copy;
  {
    // The inner scope ends the lock before the JSON is built, so other commands do not wait for
    // the serialising.
    StateLock state = co_await env.state->lock();
    copy = state->app_settings;
  }
  co_return settings_to_compact_json(copy);
}

awaitable<Reply> save_settings(CommandEnv env, Args args) {
  KORVATH_CO_TRY(AppSettings received, args.record<AppSettings>("newSettings", settings_from_json_value));
  StateLock state = co_await env.state->lock();
  // A failed write returns here with the settings in memory still the old ones. The move below has
  // to stay last, because the write reads `received`. The record is replaced whole,
  // last_profile_id included.
  KORVATH_CO_CHECK(write_settings_file(state->data_dir, received));
  state->app_settings = std::move(received);
  co_return std::string(kNullReply);
}

awaitable<Reply> get_profiles(CommandEnv env, Args) {
  std::vector<ProfileSummary> summaries;
  {
    StateLock state = co_await env.state->lock();
    // Fills the vector declared outside the scope, so the summaries outlive the lock.
    KORVATH_CO_TRY(summaries, list_profile_summaries(state->data_dir));
  }
  co_return profile_summaries_to_json(summaries);
}

awaitable<Reply> get_profile(CommandEnv env, Args args) {
  KORVATH_CO_TRY(Uuid id, args.uuid("id"));
  Profile profile;
  {
    StateLock state = co_await env.state->lock();
    KORVATH_CO_TRY(profile, read_profile_file(state->data_dir, id));
  }
  co_return profile_to_compact_json(profile);
}

awaitable<Reply> save_profile(CommandEnv env, Args args) {
  KORVATH_CO_TRY(Profile received, args.record<Profile>("profile", profile_from_json_value));
  StateLock state = co_await env.state->lock();
  KORVATH_CO_CHECK(write_profile_file(state->data_dir, received));
  // Saving a profile that is not current changes its file and nothing else. For the current one
  // the rules are installed before the move, which leaves `received` without usable contents.
  if (state->current_profile && state->current_profile->id == received.id) {
    install_profile_rules(*state, received, std::cerr);
    state->current_profile = std::move(received);
  }
  co_return std::string(kNullReply);
}

awaitable<Reply> delete_profile(CommandEnv env, Args args) {
  KORVATH_CO_TRY(Uuid id, args.uuid("id"));
  StateLock state = co_await env.state->lock();
  KORVATH_CO_CHECK(delete_profile_file(state->data_dir, id));
  co_return std::string(kNullReply);
}

// Makes `profile` the current one: its rules run, and it is the one loaded at the next start.
void make_current_profile(AppState& state, const CommandEnv& env, const Profile& profile) {
  install_profile_rules(state, profile, std::cerr);
  state.timer_manager.on_actions = timer_action_callback(env);
  state.timer_manager.on_event = timer_event_callback(env.app);
  // Set before the write below, which stores the whole settings record and so carries the new id
  // to disk.
  state.app_settings.last_profile_id = profile.id;
  // The load stands even when the settings file cannot be written.
  (void)write_settings_file(state.data_dir, state.app_settings);
  state.current_profile = profile;
}

awaitable<Reply> load_profile(CommandEnv env, Args args) {
  KORVATH_CO_TRY(Uuid id, args.uuid("id"));
  Profile profile;
  {
    StateLock state = co_await env.state->lock();
    // A profile that cannot be read returns here, before anything is installed, so the former one
    // stays current with its rules.
    KORVATH_CO_TRY(profile, read_profile_file(state->data_dir, id));
    make_current_profile(*state, env, profile);
  }
  co_return profile_to_compact_json(profile);
}

}  // namespace

void add_settings_commands(CommandRegistry& registry) {
  registry.add_task("get_settings", get_settings);
  registry.add_task("save_settings", save_settings);
  registry.add_task("get_profiles", get_profiles);
  registry.add_task("get_profile", get_profile);
  registry.add_task("save_profile", save_profile);
  registry.add_task("delete_profile", delete_profile);
  registry.add_task("load_profile", load_profile);
}

}  // namespace korvath
