#include "packer/CodeSigning.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

// osslsigncode reads at most this much of a password file.
constexpr size_t MaxPassword = 4000;

bool EndsWithIgnoringCase(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         std::equal(end.begin(), end.end(), text.end() - long(end.size()),
                    [](char a, char b) { return tolower(static_cast<unsigned char>(a)) == b; });
}

bool ReadFile(const std::string& path, std::string* text) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text->append(buffer, n);
  const bool ok = !ferror(f);
  fclose(f);
  return ok;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// What osslsigncode said, for the failure message: its own lines, without OpenSSL's error queue
// ("40D0B4E71F7F0000:error:...") and the pass phrase prompts that found no terminal.
std::string Said(const std::string& output) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    const std::string line = Trimmed(output.substr(at, end - at));
    at = end + 1;
    const size_t hex = line.find_first_not_of("0123456789ABCDEFabcdef");
    if (line.empty() || (hex != std::string::npos && hex >= 8 && line.compare(hex, 7, ":error:") == 0) || line.rfind("Enter PEM pass phrase", 0) == 0)
      continue;
    lines.push_back(line);
  }
  std::string text;
  for (size_t i = lines.size() > 8 ? lines.size() - 8 : 0; i < lines.size(); ++i) text += (text.empty() ? "" : "\n") + lines[i];
  return text;
}

struct Fd {
  int fd = -1;
  ~Fd() { Close(); }
  void Close() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

// Runs osslsigncode with the arguments and the password on its standard input; gives the reason
// it failed, or an empty string.
std::string RunOsslsigncode(const std::vector<std::string>& arguments, const std::string& password) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The child gets no copy of the password in its environment: it reads it from the pipe alone.
  std::vector<char*> env;
  const std::string hidden = std::string(SigningPasswordVariable) + "=";
  for (char** e = environ; *e; ++e)
    if (strncmp(*e, hidden.c_str(), hidden.size()) != 0) env.push_back(*e);
  env.push_back(nullptr);

  int input[2], output[2], failure[2];
  if (pipe2(input, O_CLOEXEC) != 0) return std::string("cannot start osslsigncode: ") + strerror(errno);
  Fd inRead{input[0]}, inWrite{input[1]};
  if (pipe2(output, O_CLOEXEC) != 0) return std::string("cannot start osslsigncode: ") + strerror(errno);
  Fd outRead{output[0]}, outWrite{output[1]};
  // Tells the parent why the program could not be started: closed unread when exec succeeds.
  if (pipe2(failure, O_CLOEXEC) != 0) return std::string("cannot start osslsigncode: ") + strerror(errno);
  Fd failRead{failure[0]}, failWrite{failure[1]};
  // A password longer than a pipe holds would block here; it is refused long before that.
  if (write(inWrite.fd, password.data(), password.size()) != ssize_t(password.size()))
    return std::string("cannot pass the password to osslsigncode: ") + strerror(errno);
  inWrite.Close();

  const pid_t pid = fork();
  if (pid < 0) return std::string("cannot start osslsigncode: ") + strerror(errno);
  if (pid == 0) {
    // A session of its own has no terminal, so a key that wants a password it was not given fails
    // instead of asking for one.
    setsid();
    dup2(inRead.fd, 0);
    dup2(outWrite.fd, 1);
    dup2(outWrite.fd, 2);
    execvpe(argv[0], argv.data(), env.data());
    const int error = errno;
    if (write(failWrite.fd, &error, sizeof error) != sizeof error) _exit(126);
    _exit(127);
  }
  inRead.Close();
  outWrite.Close();
  failWrite.Close();
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(outRead.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, size_t(n));
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  if (read(failRead.fd, &error, sizeof error) == sizeof error)
    return error == ENOENT ? "osslsigncode is not installed (Debian package osslsigncode), so nothing can be signed"
                           : std::string("cannot start osslsigncode: ") + strerror(error);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  const std::string how = WIFEXITED(status) ? "ended with status " + std::to_string(WEXITSTATUS(status))
                                            : "was killed by signal " + std::to_string(WTERMSIG(status));
  const std::string said = Said(text);
  return "signing failed: osslsigncode " + how + (said.empty() ? "" : ":\n" + said);
}

}  // namespace

bool TakeSigningOption(int argc, char** argv, int* i, SigningRequest* request, std::string* fault) {
  const std::string arg = argv[*i];
  auto value = [&](const char* what) -> std::string {
    if (*i + 1 >= argc || std::string(argv[*i + 1]).rfind("--", 0) == 0) {
      if (fault->empty()) *fault = arg + " needs " + what;
      return "";
    }
    return argv[++*i];
  };
  if (arg == "--sign") {
    const std::string first = value("a certificate and its key (CERT.pem KEY.pem) or a PKCS#12 file");
    if (first.empty()) return true;
    if (EndsWithIgnoringCase(first, ".p12") || EndsWithIgnoringCase(first, ".pfx")) {
      request->Pkcs12 = first;
    } else {
      request->Certificate = first;
      request->Key = value("the private key after the certificate (--sign CERT.pem KEY.pem)");
    }
  } else if (arg == "--sign-password-file") {
    request->PasswordFile = value("a file");
  } else if (arg == "--sign-timestamp") {
    request->Timestamp = value("the URL of a timestamp server");
  } else {
    return false;
  }
  return true;
}

std::string FinishSigningRequest(SigningRequest* request) {
  if (!request->Wanted()) {
    if (!request->PasswordFile.empty() || !request->Timestamp.empty())
      return "--sign-password-file and --sign-timestamp go with --sign";
    return "";
  }
  for (const std::string* file : {&request->Certificate, &request->Key, &request->Pkcs12}) {
    struct stat info;
    if (file->empty()) continue;
    if (stat(file->c_str(), &info) != 0) return "signing: cannot read " + *file + ": " + strerror(errno);
    if (!S_ISREG(info.st_mode)) return "signing: " + *file + " is not a file";
  }
  if (!request->PasswordFile.empty()) {
    std::string text;
    if (!ReadFile(request->PasswordFile, &text))
      return "signing: cannot read the password file " + request->PasswordFile + ": " + strerror(errno);
    // The password is the file's first line.
    request->Password = text.substr(0, text.find_first_of("\r\n"));
  } else if (const char* password = getenv(SigningPasswordVariable)) {
    request->Password = password;
  }
  if (request->Password.size() > MaxPassword) return "signing: the password is longer than osslsigncode reads";
  return "";
}

std::string SigningDescription(const std::string& versionText, const std::string& outPath) {
  const std::string key = "FileDescription=";
  size_t at = 0;
  while (at < versionText.size()) {
    size_t end = versionText.find('\n', at);
    if (end == std::string::npos) end = versionText.size();
    const std::string line = Trimmed(versionText.substr(at, end - at));
    if (line.rfind(key, 0) == 0 && line.size() > key.size()) return line.substr(key.size());
    at = end + 1;
  }
  return outPath.substr(outPath.rfind('/') + 1);
}

std::string SignExecutable(const SigningRequest& request, const std::string& description, const std::string& in,
                           const std::string& out) {
  struct stat info;
  if (stat(in.c_str(), &info) != 0) return "cannot sign " + in + ": " + strerror(errno);
  // osslsigncode writes to a folder made for this run beside the output, so that it follows no
  // planted link and the rename into place stays on one file system.
  const size_t slash = out.rfind('/');
  std::string folder = (slash == std::string::npos ? std::string() : out.substr(0, slash + 1)) + ".signing.XXXXXX";
  if (!mkdtemp(folder.data())) return "cannot sign: cannot make a folder beside " + out + ": " + strerror(errno);
  const std::string signedPath = folder + "/signed";
  std::vector<std::string> arguments = {"osslsigncode", "sign"};
  if (!request.Pkcs12.empty()) {
    arguments.insert(arguments.end(), {"-pkcs12", request.Pkcs12});
  } else {
    arguments.insert(arguments.end(), {"-certs", request.Certificate, "-key", request.Key});
  }
  // /dev/stdin is the pipe holding the password; osslsigncode takes an empty password file for a
  // failure, so a key without a password gets none.
  if (!request.Password.empty()) arguments.insert(arguments.end(), {"-readpass", "/dev/stdin"});
  arguments.insert(arguments.end(), {"-h", "sha256", "-n", description});
  if (!request.Timestamp.empty()) arguments.insert(arguments.end(), {"-t", request.Timestamp});
  arguments.insert(arguments.end(), {"-in", in, "-out", signedPath});
  std::string fault = RunOsslsigncode(arguments, request.Password);
  if (fault.empty() && chmod(signedPath.c_str(), info.st_mode & 07777) != 0)
    fault = "cannot sign: " + signedPath + ": " + strerror(errno);
  if (fault.empty() && rename(signedPath.c_str(), out.c_str()) != 0)
    fault = "cannot sign: cannot write " + out + ": " + strerror(errno);
  unlink(signedPath.c_str());
  rmdir(folder.c_str());
  return fault;
}
