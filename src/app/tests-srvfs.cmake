# Tests of the server log-file access: the shared rules, the local folder, autodetection and
# the commands on the headless shell; FTP/FTPS against proftpd and a scripted pyftpdlib
# server; SFTP against OpenSSH's sshd. Each test starts and stops its own servers on loopback.
set(srvfs_test_deps varnek_app varnek_shell_headless
                    "$<LINK_LIBRARY:WHOLE_ARCHIVE,varnek_platform_headless>")
varnek_test(srvfs SOURCES srvfs_test.cpp DEPS ${srvfs_test_deps})
varnek_test(srvfs_ftp SOURCES srvfs_ftp_test.cpp srvfs_peers.cpp DEPS ${srvfs_test_deps})
varnek_test(srvfs_sftp SOURCES srvfs_sftp_test.cpp srvfs_peers.cpp DEPS ${srvfs_test_deps})
