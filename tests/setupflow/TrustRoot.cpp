// Trusts a root certificate in this prefix, or takes that trust back:
//   setupflow_trust_root add|remove ROOT.der
// The certificate goes into (or leaves) the local machine's "Root" store.
// Exit code 0 when done.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <string>

#include "TestFiles.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3 || (std::wstring(argv[1]) != L"add" && std::wstring(argv[1]) != L"remove")) {
        std::fprintf(stderr, "usage: setupflow_trust_root add|remove ROOT.der\n");
        return 2;
    }
    std::string der;
    if (!ReadBytes(argv[2], &der) || der.empty()) {
        std::fprintf(stderr, "cannot read the certificate\n");
        return 2;
    }
    // The registry store itself: Wine keeps a deletion made through the
    // system store's collection only in memory.
    HCERTSTORE root =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (!root) {
        std::fprintf(stderr, "cannot open the machine's Root store (%lu)\n", GetLastError());
        return 1;
    }
    bool done = false;
    if (std::wstring(argv[1]) == L"add") {
        done = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                                DWORD(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != FALSE;
    } else {
        PCCERT_CONTEXT wanted = CertCreateCertificateContext(
            X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), DWORD(der.size()));
        PCCERT_CONTEXT stored = nullptr;
        if (wanted) stored = CertFindCertificateInStore(root, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted, nullptr);
        // Not there is as good as removed.
        done = wanted && (!stored || CertDeleteCertificateFromStore(stored));
        if (wanted) CertFreeCertificateContext(wanted);
    }
    CertCloseStore(root, 0);
    if (!done) std::fprintf(stderr, "%ls failed (%lu)\n", argv[1], GetLastError());
    return done ? 0 : 1;
}
