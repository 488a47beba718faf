// The state file's saves on a thread of their own, with the gateway in this
// process: while a sync hangs, the event loop's thread goes on reading and
// applying requests, and no client gets any response before the sync of
// the change it follows has ended.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "failing_sync_vfs.h"
#include "gateway/server.h"
#include "library/config.h"
#include "library/control.h"
#include "sim_process.h"

namespace {

using namespace ssisim_test;

DRIVEID st_drive(int d) {
  DRIVEID id{};
  id.panel_id.panel = 10;
  id.drive = static_cast<DRIVE>(d);
  return id;
}

Bytes st_mount(const char* label, int drive, int return_port) {
  MOUNT_REQUEST m{};
  std::memcpy(m.volume_id.external_label, label, std::strlen(label));
  m.count = 1;
  m.drive_id[0] = st_drive(drive);
  return with_ipc(message(COMMAND_MOUNT, VERSION4, m), return_port);
}

// Whether a response comes to `client` within `ms`.
bool st_anything_within(ClientSocket& client, int ms) {
  pollfd p{client.listener(), POLLIN, 0};
  return poll(&p, 1, ms) == 1;
}

class SaveThreadServer : public ::testing::TestWithParam<int> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Threads, SaveThreadServer, ::testing::Values(1, 4),
                         [](const ::testing::TestParamInfo<int>& p) { return std::to_string(p.param) + "Threads"; });

TEST_P(SaveThreadServer, NoResponseLeavesBeforeItsSyncAndTheLoopGoesOnMeanwhile) {
  libtest::install_failing_sync_vfs();
  TempDir dir;
  ssisim::LibraryConfig config;
  config.inventory_path = tolma_test::example_inventory();
  config.state_path = dir.file("state.db");
  std::string error;
  std::unique_ptr<ssisim::Profile> profile = ssisim::make_library_profile(config, error);
  ASSERT_NE(profile, nullptr) << error;
  auto* control = dynamic_cast<ssisim::LibraryControl*>(profile.get());
  ssisim::ServerOptions o;
  o.ssi_socket = "0";
  o.event_log = false;
  o.threads = GetParam();
  o.own_clients = 0;
  ssisim::Server server(o, std::move(profile));
  ASSERT_TRUE(server.start(error)) << error;
  ASSERT_TRUE(server.accept_jobs());
  std::thread loop([&] { server.run(); });
  struct Stop {
    ssisim::Server& server;
    std::thread& loop;
    ~Stop() {
      libtest::hang_log_syncs(false);
      server.stop();
      loop.join();
    }
  } stop{server, loop};

  libtest::hang_log_syncs(true);
  ClientSocket first, second;
  ASSERT_TRUE(send_to(server.ssi_port(), st_mount("VOL001", 1, first.port())));
  ASSERT_TRUE(libtest::a_log_sync_hangs()) << "the first mount's save never reached its sync";
  ASSERT_TRUE(send_to(server.ssi_port(), st_mount("VOL002", 2, second.port())));
  // The loop's thread runs the status server's jobs meanwhile, and the
  // second mount is applied to the library.
  std::string volume;
  for (int tries = 0; tries < 100 && volume != "VOL002"; ++tries) {
    auto promise = std::make_shared<std::promise<std::string>>();
    std::future<std::string> seen = promise->get_future();
    ASSERT_TRUE(server.post([control, promise] {
      const ssisim::LibraryView view = control->view();
      promise->set_value(view.model.drives.at(ssisim::library::key_of(st_drive(2))).volume);
    }));
    ASSERT_EQ(seen.wait_for(std::chrono::seconds(2)), std::future_status::ready) << "the loop's thread is blocked";
    volume = seen.get();
    if (volume != "VOL002") usleep(10000);
  }
  EXPECT_EQ(volume, "VOL002") << "the second mount was not applied while the first save hung";
  EXPECT_FALSE(st_anything_within(first, 300)) << "a response left before the sync of its change";
  EXPECT_FALSE(st_anything_within(second, 0)) << "a response left before the sync of a change before it";

  libtest::hang_log_syncs(false);
  for (ClientSocket* client : {&first, &second}) {
    std::vector<Bytes> got = client->receive_until_final();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(options_of(got[0]) & ACKNOWLEDGE, 0);
    EXPECT_TRUE(is_final(got[1]));
    EXPECT_EQ(status_of(got[1]), STATUS_SUCCESS);
  }
}
