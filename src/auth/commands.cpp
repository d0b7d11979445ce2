#include "auth/account_commands.hpp"

#include "auth/store/account_store.hpp"
#include "auth/store/account_tokens.hpp"

namespace quarn {

Task<Result<Json>> list_accounts_command(AppState& state) {
  AccountStore copy;
  {
    auto accounts = co_await state.accounts->lock();
    for (const auto& a : accounts->accounts) copy.accounts.push_back(Account{a.uuid, a.username, {}, a.mc_expires_at, {}});
    copy.active_uuid = accounts->active_uuid;
  }
  co_return account_store_to_json(copy);
}

Task<Result<Json>> set_active_account_command(AppState& state, std::string uuid) {
  auto accounts = co_await state.accounts->lock();
  if (!accounts->find(uuid)) co_return fail(AppError::no_account());
  accounts->active_uuid = uuid;
  if (auto saved = co_await save_accounts(*state.root, *accounts); !saved) co_return fail(saved.error());
  co_return Json(nullptr);
}

Task<Result<Json>> remove_account_command(AppState& state, std::string uuid) {
  auto accounts = co_await state.accounts->lock();
  accounts->remove(uuid);
  if (auto saved = co_await save_accounts(*state.root, *accounts); !saved) co_return fail(saved.error());
  auto deleted = co_await run_blocking([&] { return delete_account_tokens(uuid); });
  if (!deleted) co_return fail(deleted.error());
  co_return Json(nullptr);
}

}  // namespace quarn
