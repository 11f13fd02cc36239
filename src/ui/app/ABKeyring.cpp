/*
 * Looks up, stores and removes a password in the desktop's secret service through libsecret's
 * synchronous calls. Each call uses one schema with two string attributes, the server address and
 * the user name. All three calls drop the details of any error: a failure reads as nothing found,
 * not stored or not removed.
 */
#include "ui/app/ABKeyring.h"

// GLib's headers name a struct member "signals", which Qt defines as a keyword.
#undef signals
#include <libsecret/secret.h>

namespace {

const SecretSchema& Schema() {
  // The attribute list ends with an entry whose name is null; the remaining fields are reserved
  // and left zero.
  static const SecretSchema schema = {"org.quillbrook.Quillbrook.CardDAV",
                                      SECRET_SCHEMA_NONE,
                                      {{"address", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return schema;
}

}  // namespace

std::optional<std::string> ABKeyring::Lookup(const std::string& address, const std::string& user) {
  GError* error = nullptr;
  gchar* password = secret_password_lookup_sync(&Schema(), nullptr, &error, "address",
                                                address.c_str(), "user", user.c_str(), nullptr);
  // The error is freed but not reported; the null password below is all the caller sees.
  if (error != nullptr) {
    g_error_free(error);
  }
  if (password == nullptr) {
    return std::nullopt;
  }
  // Copied into a std::string before the libsecret buffer is released with secret_password_free.
  std::string found(password);
  secret_password_free(password);
  return found;
}

bool ABKeyring::Store(const std::string& address, const std::string& user,
                      const std::string& password) {
  GError* error = nullptr;
  // The label is the text a keyring manager shows for the item.
  const std::string label = "Quillbrook: " + user + " on " + address;
  const gboolean stored = secret_password_store_sync(
      &Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), password.c_str(), nullptr, &error,
      "address", address.c_str(), "user", user.c_str(), nullptr);
  if (error != nullptr) {
    g_error_free(error);
  }
  return stored != FALSE;
}

bool ABKeyring::Remove(const std::string& address, const std::string& user) {
  GError* error = nullptr;
  // False both when the call failed and when no item matched the address and user.
  const gboolean removed = secret_password_clear_sync(
      &Schema(), nullptr, &error, "address", address.c_str(), "user", user.c_str(), nullptr);
  if (error != nullptr) {
    g_error_free(error);
  }
  return removed != FALSE;
}
