/*
 * Runs the typed suite DuplicatesStorageTest once for each of three stores: a vCard folder, a
 * single vCard file and a Radicale CardDAV server. Each kind builds its Place from the test's
 * temporary folder in its constructor, and Problem() gives the reason the store cannot be used, or
 * an empty string when it can.
 */
#include <filesystem>
#include <optional>
#include <string>

#include "duplicates/DuplicatesStorage.h"
#include "support/DavServers.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using duplicatestest::Place;
using testsupport::TempDir;

// The kinds of address book this program makes, each in a temporary folder.
struct FolderKind {
  explicit FolderKind(const TempDir& temp) {
    place.target = ABStoreTarget::Folder(temp.Path() / "book");
  }
  std::string Problem() const { return {}; }
  Place place;
};
struct FileKind {
  explicit FileKind(const TempDir& temp) {
    // The folder that holds the file is made here, before the target is set; the folder kind does
    // not make its folder.
    fs::create_directories(temp.Path() / "book");
    place.target = ABStoreTarget::File(temp.Path() / "book" / "all.vcf");
  }
  std::string Problem() const { return {}; }
  Place place;
};
struct RadicaleKind {
  explicit RadicaleKind(const TempDir& /*temp*/) : server(carddavtest::DavServer::Kind::Radicale) {
    place.target = ABStoreTarget::CardDav(server.Root(), server.User());
    // The callback answers the first request with the server's password and returns no password
    // when the request is marked `again`, so a rejected password is not offered a second time.
    place.options.password = [password = server.Password()](const ABPasswordRequest& request) {
      return request.again ? std::optional<std::string>() : std::optional<std::string>(password);
    };
  }
  std::string Problem() const { return server.Problem(); }
  carddavtest::DavServer server;
  Place place;
};

}  // namespace

namespace duplicatestest {

using Kinds = ::testing::Types<FolderKind, FileKind, RadicaleKind>;
// Each test of the suite runs once for every type in Kinds.
INSTANTIATE_TYPED_TEST_SUITE_P(Stores, DuplicatesStorageTest, Kinds);

}  // namespace duplicatestest
