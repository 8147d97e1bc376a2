#include "srvfs/backend.h"

#include "common/utf8.h"
#include "srvfs/ftp_backend.h"
#include "srvfs/local_backend.h"
#include "srvfs/sftp_backend.h"

namespace varnek::srvfs {

Result<std::unique_ptr<SrvFsBackend>> open_backend(const SrvFsConfig& config,
                                                   const BackendOptions& options) {
  switch (config.protocol) {
    case SrvFsProtocol::Local:
      if (is_unicode_blank(config.log_dir)) return make_error("log directory is empty");
      return std::unique_ptr<SrvFsBackend>(std::make_unique<LocalBackend>(config.log_dir));
    case SrvFsProtocol::Ftp:
      return std::unique_ptr<SrvFsBackend>(
          std::make_unique<FtpBackend>(config, false, options.io_timeout));
    case SrvFsProtocol::Ftps:
      return std::unique_ptr<SrvFsBackend>(
          std::make_unique<FtpBackend>(config, true, options.io_timeout));
    case SrvFsProtocol::Sftp:
      break;
  }
  return std::unique_ptr<SrvFsBackend>(
      std::make_unique<SftpBackend>(config, options.host_keys_file, options.io_timeout));
}

}  // namespace varnek::srvfs
