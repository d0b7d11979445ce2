// The C runtime's directory listing (_wopendir and its companions), in place of MinGW's own.
//
// std::filesystem lists folders through these calls (directory_iterator, remove_all, copy), and
// MinGW's _wopendir first makes the path absolute in a buffer of MAX_PATH characters: a folder
// whose path is longer cannot be listed at all, even where the system itself takes long paths (the
// program's manifest declares them, the system allows them). These make the path absolute with a
// buffer of its own length and list it with FindFirstFileExW.
//
// The programs link these instead of MinGW's because cmake/windows.cmake asks the linker for
// _wopendir before the libraries are read, and this file, in quarn_core, comes first; it defines
// every function of MinGW's wide directory object, so that object is never linked as well.

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <dirent.h>

namespace {

// What the callers hold is `head` (the type of the C runtime's header); the rest is ours. Plain
// members only, so that the address of `head` is the address of the whole.
struct Listing {
  _WDIR head;
  HANDLE find;
  wchar_t* pattern;  // the absolute path followed by "\*"
  long position;     // entries handed out since the start
  bool ended;
};

Listing* listing_of(_WDIR* dir) { return reinterpret_cast<Listing*>(dir); }

int errno_of(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    default:
      return ENOENT;
  }
}

// The whole search pattern of `path`, or null with errno set.
wchar_t* pattern_of(const wchar_t* path) {
  DWORD needed = GetFullPathNameW(path, 0, nullptr, nullptr);
  if (needed == 0) {
    errno = errno_of(GetLastError());
    return nullptr;
  }
  // Room for "\*" and the terminating null beside the path's own.
  auto* pattern = static_cast<wchar_t*>(std::malloc((needed + 2) * sizeof(wchar_t)));
  if (!pattern) {
    errno = ENOMEM;
    return nullptr;
  }
  DWORD length = GetFullPathNameW(path, needed, pattern, nullptr);
  if (length == 0 || length >= needed) {
    std::free(pattern);
    errno = ENOENT;
    return nullptr;
  }
  if (pattern[length - 1] != L'\\' && pattern[length - 1] != L'/') pattern[length++] = L'\\';
  pattern[length++] = L'*';
  pattern[length] = L'\0';
  return pattern;
}

void close_search(Listing* d) {
  if (d->find != INVALID_HANDLE_VALUE) FindClose(d->find);
  d->find = INVALID_HANDLE_VALUE;
}

}  // namespace

extern "C" {

_WDIR* _wopendir(const wchar_t* path) {
  if (!path) {
    errno = EFAULT;
    return nullptr;
  }
  if (!*path) {
    errno = ENOENT;
    return nullptr;
  }
  DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    errno = errno_of(GetLastError());
    return nullptr;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    errno = ENOTDIR;
    return nullptr;
  }
  wchar_t* pattern = pattern_of(path);
  if (!pattern) return nullptr;
  auto* d = static_cast<Listing*>(std::calloc(1, sizeof(Listing)));
  if (!d) {
    std::free(pattern);
    errno = ENOMEM;
    return nullptr;
  }
  d->find = INVALID_HANDLE_VALUE;
  d->pattern = pattern;
  return &d->head;
}

// The next entry ("." and ".." included, as the C runtime's), or null at the end (errno 0) or
// on a failure (errno set).
struct _wdirent* _wreaddir(_WDIR* dir) {
  if (!dir) {
    errno = EFAULT;
    return nullptr;
  }
  Listing* d = listing_of(dir);
  if (d->ended) return nullptr;
  WIN32_FIND_DATAW found;
  bool got = false;
  if (d->find == INVALID_HANDLE_VALUE) {
    d->find = FindFirstFileExW(d->pattern, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                               FIND_FIRST_EX_LARGE_FETCH);
    got = d->find != INVALID_HANDLE_VALUE;
  } else {
    got = FindNextFileW(d->find, &found);
  }
  if (!got) {
    DWORD error = GetLastError();
    d->ended = true;
    errno = error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND ? 0 : errno_of(error);
    return nullptr;
  }
  ++d->position;
  _wdirent& entry = d->head.dd_dir;
  // A name has at most 255 characters, within d_name's 260.
  std::size_t length = wcsnlen(found.cFileName, MAX_PATH - 1);
  std::wmemcpy(entry.d_name, found.cFileName, length);
  entry.d_name[length] = L'\0';
  entry.d_namlen = static_cast<unsigned short>(length);
  entry.d_ino = 0;
  entry.d_reclen = 0;
  return &entry;
}

int _wclosedir(_WDIR* dir) {
  if (!dir) {
    errno = EFAULT;
    return -1;
  }
  Listing* d = listing_of(dir);
  close_search(d);
  std::free(d->pattern);
  std::free(d);
  return 0;
}

void _wrewinddir(_WDIR* dir) {
  if (!dir) return;
  Listing* d = listing_of(dir);
  close_search(d);
  d->ended = false;
  d->position = 0;
}

long _wtelldir(_WDIR* dir) { return dir ? listing_of(dir)->position : -1; }

void _wseekdir(_WDIR* dir, long position) {
  if (!dir) return;
  _wrewinddir(dir);
  while (listing_of(dir)->position < position && _wreaddir(dir)) {
  }
}

}  // extern "C"
