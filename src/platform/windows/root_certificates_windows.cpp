#include <windows.h>
#include <wincrypt.h>

#include "platform/platform.hpp"

namespace quarn::platform {

namespace {

void append_store(std::string& out, DWORD location, const wchar_t* name) {
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                   location | CERT_STORE_OPEN_EXISTING_FLAG | CERT_STORE_READONLY_FLAG, name);
  if (!store) return;
  PCCERT_CONTEXT cert = nullptr;
  while ((cert = CertEnumCertificatesInStore(store, cert)) != nullptr) {
    DWORD length = 0;
    const DWORD form = CRYPT_STRING_BASE64HEADER;
    if (!CryptBinaryToStringA(cert->pbCertEncoded, cert->cbCertEncoded, form, nullptr, &length) || length == 0)
      continue;
    std::string pem(length, '\0');
    if (!CryptBinaryToStringA(cert->pbCertEncoded, cert->cbCertEncoded, form, pem.data(), &length)) continue;
    pem.resize(length);  // without the terminating NUL
    out += pem;
  }
  CertCloseStore(store, 0);
}

}  // namespace

std::string system_root_certificates() {
  std::string out;
  append_store(out, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
  append_store(out, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"AuthRoot");
  return out;
}

}  // namespace quarn::platform
