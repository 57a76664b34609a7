#pragma once
// Requests sent from several clients at once, as many machines would send them: for the tests and
// benchmarks that flood the tarn-server program.
#include <atomic>
#include <thread>
#include <vector>

namespace tarnserver {

// Runs work(0) to work(count - 1) on eight client threads, each taking the next number as it is free.
template <typename Work>
void OnClients(int count, Work work) {
    std::atomic<int> next{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c)
        clients.emplace_back([&] {
            for (int i; (i = next++) < count;) work(i);
        });
    for (std::thread& client : clients) client.join();
}

}  // namespace tarnserver
