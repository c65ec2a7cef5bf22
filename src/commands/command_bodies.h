// The thirteen command bodies, with their arguments already taken out of the call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commands/app_error.h"
#include "commands/app_handle.h"
#include "vault/records.h"

namespace pavix {
class AppState;
}

namespace pavix::commands {

// Master password.
Result<void> set_master_password(const AppHandle& app, AppState& state, std::string_view password);
Result<bool> verify_master_password(const AppHandle& app, AppState& state,
                                    std::string_view password);
Result<void> change_master_password(const AppHandle& app, AppState& state,
                                    std::string_view current_password,
                                    std::string_view new_password);

// Vault data and session.
Result<bool> is_master_password_set(const AppHandle& app);
void lock_app(AppState& state);
// The group list already in its compact JSON form, ready to be answered.
struct GroupsJson {
  std::string text;
};
Result<GroupsJson> get_groups(const AppHandle& app, AppState& state);
Result<void> save_groups(const AppHandle& app, AppState& state, const std::vector<Group>& groups);
// The same for groups in their compact text (GroupsPayload::groups_text).
Result<void> save_groups_text(const AppHandle& app, AppState& state, std::string_view groups_text);

// Settings.
Result<AppSettings> get_settings(const AppHandle& app);
Result<void> save_settings(const AppHandle& app, const AppSettings& settings);

// Backups.
Result<std::string> export_data(const AppHandle& app, AppState& state,
                                std::string_view export_password);
Result<std::vector<Group>> import_data(const AppHandle& app, AppState& state,
                                       std::string_view import_password,
                                       std::string_view raw_content);

}  // namespace pavix::commands
