// The log writer: numbered text records and COMMAND records whose binary
// payload goes into a file of its own.
//
// Records (texts are byte strings in the system code page; lines end in LF,
// readers accept CR LF too):
//   plain:   "[<serial>]<text>" and, when asked, "[Y-M-DTh:m:s]" after the text
//            (no leading zeros); the caller's text carries its own line end.
//   COMMAND: "COMMAND[Serial:<n>][Message:<text>][Time:Y-M-DTh:m:s][BinaryFile:<path>]\n"
//   payload: "<folder><seconds since 1970><counter>.TMP", the bytes unchanged.
// The log is emptied before a write that finds it at 10240 bytes or more.
// Log and payload files are created 0600, the default folders 0700.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

#include "common/Int96.h"

struct CommandRecord {
  std::string serial;
  std::string time;
  std::string message;
  std::string payloadPath;
  void* buffer = nullptr;  // provided by the caller
  size_t length = 0;       // in: the buffer's size; out: payload bytes read
};

class LLog {
 public:
  enum Kind { kPlain = 0, kCommand = 1 };

  // Log file "log.log" and payload folder in the per-user state folder
  // ($XDG_STATE_HOME/Kilnworks, created 0700 when missing); no file is made.
  LLog();
  virtual ~LLog() = default;
  LLog(const LLog&) = delete;
  LLog& operator=(const LLog&) = delete;

  // One plain record; the second argument is not used.
  virtual bool WriteLine(const std::string& text, int unused = 0, bool withTime = false);
  // Removes the COMMAND record of that serial (and its payload file, when the
  // record names one that this log's naming rule made in its payload folder)
  // and every plain record; the log is replaced atomically. 1 on success, 0
  // otherwise.
  virtual int DeleteCommand(const std::string& serial);
  // Empties the log file; failures are not reported.
  virtual void Truncate();
  // The log line (without its line end) of the COMMAND record with that
  // serial, or "".
  virtual std::string FindCommand(const std::string& serial);
  // Decimal text of the serial counter plus one.
  virtual std::string NextSerialText();
  // The text between the end of key and the next "]". 1 when found, else 0.
  virtual int ExtractField(const std::string& line, const std::string& key, std::string& out);
  // Fills record from a COMMAND line and reads its payload into the record's
  // buffer (length 0 when there is none). 1 when the line is a COMMAND record.
  virtual int ParseCommand(const std::string& line, CommandRecord& record);
  // Creates a new, empty payload file (O_EXCL, 0600) and answers its path;
  // "" when none could be made.
  virtual std::string NewBinaryFileName();
  virtual std::string GetFilePath();
  // Kind 0 plain record, kind 1 COMMAND record (with payload when length > 0).
  // outSerial receives the serial of the next record. 1 on success; 0 on any
  // file failure, leaving the serial counter unchanged.
  virtual int Write(int kind, const std::string& text, const void* payload, size_t length,
                    bool withTime, std::string* outSerial);
  // Uses path when it exists and opens for writing or can be created; its
  // folder becomes the payload folder. Otherwise ChooseDefaultFile.
  virtual int SetFile(const std::string& path);
  virtual void SetBinaryFolder(const std::string& folder);
  // The file named by $log_file when usable; else LOG.LOG with the payload
  // folder BinaryFile/ in the per-user state folder. 1 on success.
  virtual int ChooseDefaultFile();

  const std::string& BinaryFolder() const { return binaryFolder_; }

  static constexpr size_t kMaxPath = 4095;

 private:
  bool UseFile(const std::string& path);
  int WriteLocked(int kind, const std::string& text, const void* payload, size_t length,
                  bool withTime, std::string* outSerial);
  int OpenForAppend();
  bool WritePayload(const void* payload, size_t length, std::string& path);

  CInt96 serial_;
  std::string binaryFolder_;
  std::string filePath_;
  std::mutex nameLock_;
  std::mutex writeLock_;
  const CInt96 sizeLimit_ = CInt96(10240);
};
