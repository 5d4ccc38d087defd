#pragma once
// Authenticode signing of the Windows programs the packer writes, done by Debian's osslsigncode.
#include <string>

struct SigningRequest {
  std::string Certificate, Key;  // a PEM certificate (chain) and its private key,
  std::string Pkcs12;            // or one PKCS#12 file holding both
  std::string PasswordFile;      // the key's password, else $SETUP_SIGN_PASSWORD, else none
  std::string Timestamp;         // a timestamp server's URL, or none
  std::string Password;          // read by FinishSigningRequest

  bool Wanted() const { return !Certificate.empty() || !Pkcs12.empty(); }
};

// The environment variable that may hold the key's password.
constexpr const char* SigningPasswordVariable = "SETUP_SIGN_PASSWORD";

// Takes the signing option at argv[*i] with its values and moves *i to its last value:
//   --sign CERT.pem KEY.pem | --sign FILE.p12 (or .pfx), --sign-password-file F, --sign-timestamp URL.
// False when argv[*i] is no signing option; a missing value is given in *fault.
bool TakeSigningOption(int argc, char** argv, int* i, SigningRequest* request, std::string* fault);

// Checks the request once every option is read and reads its password. Gives the reason it cannot
// be used, or an empty string.
std::string FinishSigningRequest(SigningRequest* request);

// The description a signature shows: FileDescription of the version file's text when it has one,
// else the name of the output file.
std::string SigningDescription(const std::string& versionText, const std::string& outPath);

// Signs the Windows executable `in` (SHA-256) and puts the signed file at `out`, which may be `in`
// itself: `out` is replaced only once osslsigncode succeeded, and keeps the mode of `in`. The
// password reaches osslsigncode through a pipe, never its command line. Gives the reason it
// failed (osslsigncode missing, or its own messages), or an empty string.
std::string SignExecutable(const SigningRequest& request, const std::string& description, const std::string& in,
                           const std::string& out);
