// The small layer under the socket framework: base classes with a lock, the version
// property and the log-text hook; the destination parser; text and byte routines;
// and the names used in messages about notifications and lookups.
#pragma once

#include <cstdint>
#include <string>

#include "forms/Classes.h"
#include "platform/winapi.h"

// Framework version, hundredths: 115 is 1.15.
constexpr int NsFrameworkVersion = 115;

// A critical section that is only entered once the process runs a second thread
// (IsMultiThread), so that the single-threaded program never pays for it. The flag
// must be set before the second thread starts, while no lock is held.
class TNsBasePersistent : public TPersistent {
 public:
  TNsBasePersistent();
  ~TNsBasePersistent() override;
  TNsBasePersistent(const TNsBasePersistent &) = delete;
  TNsBasePersistent &operator=(const TNsBasePersistent &) = delete;
  void Lock();
  void Unlock();

 private:
  CRITICAL_SECTION FCritSect;
};

// The same lock for plain framework objects (the Winsock access object).
class TNsBaseAccess : public TObject {
 public:
  TNsBaseAccess();
  ~TNsBaseAccess() override;
  TNsBaseAccess(const TNsBaseAccess &) = delete;
  TNsBaseAccess &operator=(const TNsBaseAccess &) = delete;
  void Lock();
  void Unlock();

 private:
  CRITICAL_SECTION FCritSect;
};

class TNsBaseComponent : public TComponent {
 public:
  explicit TNsBaseComponent(TComponent *AOwner) : TComponent(AOwner) {}
  // Always the framework's version text; writing it is accepted and ignored, and it
  // is never stored with the form.
  std::string Version() const;
  void SetVersion(const std::string &Value);
  // Text of one debug-log entry. Uses no state of the object; the socket control
  // knows its entry types, the base only says that it does not.
  virtual std::string FormatLogEntry(uint32_t Socket, uint32_t EntryType, const void *Data,
                                     uint32_t Len) const;
};

struct TNsAddrRec {
  std::string Scheme;
  std::string UserName;
  std::string Password;
  std::string Host;
  std::string Port;  // decimal digits as typed
  std::string Path;
  std::string Fragment;
  std::string Query;
  char QueryDelimiter = 0;  // '?', '&' or 0
};

enum TNsLineTerminator { ltNone, ltCR, ltLF, ltCRLF, ltOther };

// "v1.15".
std::string VersionText();
// Removes leading and trailing spaces (code 32 only; tabs stay).
std::string TrimBlanks(const std::string &S);
// 1-based position of the first Ch in S, 0 when absent.
int CharPos(char Ch, const std::string &S);
// 0 when the first Count bytes are equal (or Count <= 0), else -1 or 1 by the
// first differing byte taken as unsigned.
int CompareBytes(const void *A, const void *B, int Count);
// Number of the first Count bytes of Data that equal Ch.
int CountChar(const void *Data, int Count, char Ch);
inline int32_t MinOf(int32_t A, int32_t B) { return A < B ? A : B; }

// Clears the reference, then deletes the object, so that nothing reached from its
// destructor sees the dying object through Obj.
template <typename T>
void FreeAndClear(T *&Obj) {
  T *dying = Obj;
  Obj = nullptr;
  delete dying;
}

// Splits a destination such as "host:port", "scheme://user:password@host:port/path?q#f"
// or a file path into its parts. Always fills Addr (Path at least "/"); the result
// is true when the text ended in a host, port, path, query or fragment.
bool ParseAddress(const std::string &Text, TNsAddrRec &Addr);

// "Fd_Read" … "Fd_Close" for one FD_ bit; any other value gives Default.
std::string NotificationName(int Bit, const std::string &Default = std::string());
// "WsaAsyncGetHostByName" … for lookup kinds 0-3; any other value gives Default.
std::string LookupName(int Kind, const std::string &Default = std::string());
