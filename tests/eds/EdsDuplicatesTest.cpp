#include <string>
#include <vector>

#include "duplicates/DuplicatesStorage.h"
#include "eds/ABEdsBackEnd.h"
#include "support/DavServers.h"
#include "support/TestSupport.h"

// Run by run_eds.sh: the duplicates of an import on the GNOME address book "Work".
namespace {

// Each new book is the address book "Work" emptied: the earlier book of a test is done with.
struct EdsKind {
  explicit EdsKind(const testsupport::TempDir& /*temp*/) {
    ABEdsBackEnd::Register();
    std::string output;
    if (carddavtest::Run(
            {"/usr/bin/python3", testsupport::Fixture("eds/eds_books.py"), "clear", "Work"},
            &output) != 0) {
      mProblem = "could not empty the address book Work: " + output;
    }
    std::string error;
    place.target = *ABStoreTarget::Parse("eds:Work", error);
  }
  const std::string& Problem() const { return mProblem; }
  duplicatestest::Place place;
  std::string mProblem;
};

}  // namespace

namespace duplicatestest {

INSTANTIATE_TYPED_TEST_SUITE_P(Eds, DuplicatesStorageTest, EdsKind);

}  // namespace duplicatestest
