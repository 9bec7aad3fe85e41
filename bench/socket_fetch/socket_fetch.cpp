// The socket floor's receiver: the least a program can do to put a file
// from the network on the disk. Connects to 127.0.0.1:PORT, names the file
// and writes what comes until the close to OUT.
//
//   bench_socket_fetch PORT NAME OUT
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_socket_fetch PORT NAME OUT\n");
        return 2;
    }
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(std::atoi(argv[1])));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect");
        return 1;
    }
    std::vector<char> line(argv[2], argv[2] + std::strlen(argv[2]));
    line.push_back('\n');
    if (::write(s, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        return 1;
    const int out = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) {
        std::perror(argv[3]);
        return 1;
    }
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const ssize_t n = ::read(s, buffer.data(), buffer.size());
        if (n < 0) {
            std::perror("read");
            return 1;
        }
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w <= 0) {
                std::perror("write");
                return 1;
            }
            done += w;
        }
    }
    return ::close(out) == 0 ? 0 : 1;
}
