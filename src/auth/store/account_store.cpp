#include "auth/store/account_store.hpp"

#include "auth/store/account_tokens.hpp"
#include "auth/store/accounts_file.hpp"
#include "core/atomic_file.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

// A damaged file may still hold tokens in the clear: the copy kept for the user has them
// removed and is readable by the user alone.
Result<fs::path> keep_accounts_file_aside(const fs::path& path, std::string_view text) {
  std::error_code link_ec;
  const bool link = fs::is_symlink(fs::symlink_status(path, link_ec));
  auto kept = keep_aside(path);
  if (!kept) return kept;
  // A link is renamed as it is, like the other stores: its target is the user's own file, which
  // is neither copied nor changed.
  if (link) return kept;
  if (auto w = write_file_atomic(*kept, strip_account_tokens(text)); !w) return fail(w.error());
  std::error_code ec;
  fs::permissions(*kept, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
  if (ec) return fail(AppError::io(ec));
  return kept;
}

}  // namespace

Result<AccountStore> load_accounts_sync(const fs::path& root) {
  auto path = root / kAccountsFileName;
  auto text = read_store_text(path);
  // Only a missing file means "no accounts yet"; anything else must not look like an empty
  // store, or the next save would overwrite the user's accounts.
  if (!text && text.error().io_code == std::errc::no_such_file_or_directory) return AccountStore{};
  if (!text) return fail(text.error());

  auto file = parse_accounts_file(*text);
  if (!file) {
    // The reader's message can quote the file's text, so it is not logged.
    auto kept = keep_accounts_file_aside(path, *text);
    if (!kept) return fail(kept.error());
    if (fs::is_symlink(fs::symlink_status(*kept)))
      log()->warn("accounts.json could not be read; the link was kept as {} and no account is loaded",
                  path_to_utf8(kept->filename()));
    else
      log()->warn("accounts.json could not be read; it was kept as {} without its tokens and no account is loaded",
                  path_to_utf8(kept->filename()));
    return AccountStore{};
  }

  AccountStore store;
  store.active_uuid = std::move(file->active_uuid);
  bool tokens_in_file = false;
  for (auto& entry : file->accounts) {
    Account account = std::move(entry.account);
    if ((!entry.mc_access_token || !entry.ms_refresh_token) && !store.keyring_error) {
      auto stored = load_account_tokens(account.uuid);
      if (stored) {
        account.mc_access_token = std::move(stored->mc_access_token);
        account.ms_refresh_token = std::move(stored->ms_refresh_token);
      } else if (stored.error().kind == ErrorKind::Keyring) {
        // Start anyway: the account is listed as needing a new sign-in, and its tokens stay in
        // the credential store for when it can be reached again.
        store.keyring_error = stored.error().text;
        log()->warn("the credential store cannot be reached ({}); accounts need a new sign-in", stored.error().text);
      } else {
        return fail(stored.error());
      }
    }
    if ((!entry.mc_access_token || !entry.ms_refresh_token) && store.keyring_error) account.tokens_unavailable = true;
    if (entry.mc_access_token) account.mc_access_token = std::move(*entry.mc_access_token);
    if (entry.ms_refresh_token) account.ms_refresh_token = std::move(*entry.ms_refresh_token);
    account.tokens_in_older_file = entry.mc_access_token || entry.ms_refresh_token;
    tokens_in_file = tokens_in_file || account.tokens_in_older_file;
    store.accounts.push_back(std::move(account));
  }
  if (tokens_in_file && !store.keyring_error) {
    // Entries first, file second: if this fails the old file still holds the tokens.
    auto saved = save_accounts_sync(root, store);
    if (!saved && saved.error().kind == ErrorKind::Keyring) {
      // Start with the file's tokens; the file keeps them until a start that reaches the
      // credential store moves them.
      store.keyring_error = saved.error().text;
      log()->warn("the credential store cannot be reached ({}); the tokens stay in accounts.json for now",
                  saved.error().text);
    } else if (!saved) {
      // The file could not be rewritten (a full disk, a file that cannot be replaced): the same,
      // the tokens in this run come from the file, which still holds them, and a later start
      // moves them. Entries already written are the same tokens.
      log()->warn("accounts.json could not be rewritten without its tokens ({}); they stay in it for now",
                  display_app_error(saved.error()));
    } else {
      for (auto& account : store.accounts) account.tokens_in_older_file = false;
      log()->info("moved the tokens of accounts.json into the credential store");
    }
  }
  return store;
}

Status save_accounts_sync(const fs::path& root, const AccountStore& store) {
  auto path = root / kAccountsFileName;
  if (auto dir = ensure_parent_dir_sync(path); !dir) return dir;
  for (const auto& account : store.accounts) {
    if (account.tokens_unavailable) {
      // The file still holds a token of it that is nowhere else: rewritten, it would lose it.
      if (account.tokens_in_older_file) return fail(keyring_unreachable_error(store));
      continue;  // its entries keep the tokens it has
    }
    if (auto saved = save_account_tokens(account); !saved) return saved;
  }
  return write_file_atomic(path, format_accounts_file(store));
}

Status remove_account_sync(const fs::path& root, const AccountStore& after, std::string_view uuid) {
  // Read first: it shows whether the credential store can be reached, and keeps what to put back.
  auto before = load_account_tokens(uuid);
  if (!before) return fail(before.error());
  auto put_back = [&] {
    if (before->mc_access_token.empty() && before->ms_refresh_token.empty()) return;
    Account entries;
    entries.uuid = std::string(uuid);
    entries.mc_access_token = before->mc_access_token;
    entries.ms_refresh_token = before->ms_refresh_token;
    if (auto restored = save_account_tokens(entries); !restored)
      log()->warn("the credential entries of a removed account could not be put back: {}", restored.error().text);
  };
  if (auto deleted = delete_account_tokens(uuid); !deleted) {
    put_back();  // one of the two may be gone already
    return deleted;
  }
  // Removed means gone: an entry that is still there (a keyring that only claimed to delete it,
  // or one that locked in between) must not be left behind an account the file no longer lists.
  auto left = load_account_tokens(uuid);
  if (!left) {
    put_back();
    return fail(left.error());
  }
  if (!left->mc_access_token.empty() || !left->ms_refresh_token.empty()) {
    put_back();
    return fail(AppError::keyring("the entries of the account are still in the credential store after removing them"));
  }
  if (auto saved = save_accounts_sync(root, after); !saved) {
    put_back();
    return saved;
  }
  return {};
}

AppError sign_in_needed_error(const Account& account) {
  AppError e = AppError::auth("account " + account.username + " needs a new sign-in: its credentials are missing");
  e.cause = Cause::SignInNeeded;
  return e;
}

AppError keyring_unreachable_error(const AccountStore& store) {
  AppError e = AppError::keyring("cannot be reached: " + store.keyring_error.value_or("unknown reason"));
  e.cause = Cause::KeyringUnreachable;
  return e;
}

Task<Result<AccountStore>> load_accounts(fs::path root) {
  co_return co_await run_blocking([&] { return load_accounts_sync(root); });
}

Task<Status> save_accounts(const fs::path& root, const AccountStore& store) {
  co_return co_await run_blocking([&] { return save_accounts_sync(root, store); });
}

}  // namespace quarn
