/*
 * Builds the text catalogue a map-file author reads: a wrapped intro naming the book, then one
 * line per field with its ID padded to a column and its localized name, the "several values" note
 * on fields with Multiple. Under each field come indented lines for its sub-fields and its label
 * keys, plus an any-label line when the field has a custom label. Every column is padded through
 * Columns rather than bytes, so accented texts still line up.
 */
#include "cli/FieldCatalogue.h"

#include "app/ABApp.h"
#include "app/LumoLanguage.h"
#include "cli/CommandLine.h"
#include "mapping/ABAddressBook.h"

namespace {

std::string Text(const char* key, const std::vector<std::string>& arguments = {}) {
  return App().Language()->Text(key, arguments);
}

// Padded by characters, so that accented words ("libellé") line the texts up too.
std::string Padded(std::string text, std::size_t width) {
  // A text already at or past the width comes back unchanged, so a long ID pushes its name to the
  // right instead of being cut.
  const std::size_t columns = Columns(text);
  if (columns < width) {
    text.append(width - columns, ' ');
  }
  return text;
}

constexpr std::size_t kIdWidth = 22;
constexpr std::size_t kKindWidth = 10;
constexpr std::size_t kKeyWidth = 20;

}  // namespace

std::string FieldCatalogue::Text(const ABAddressBook& book) {
  std::string text = Wrapped(::Text("CliFieldsIntro", {book.Name()}), 0, 0) + "\n";
  // Built once for the whole catalogue: four spaces of indent, then the kind word padded to
  // kKindWidth.
  const std::string subField = "    " + Padded(::Text("CliFieldsSubField"), kKindWidth);
  const std::string label = "    " + Padded(::Text("CliFieldsLabel"), kKindWidth);
  for (const ABAddressBookField::Pointer& field : book.Fields()) {
    text += Padded(field->ID(), kIdWidth) + book.LocalizedFieldName(*field);
    if (field->Multiple()) {
      text += " " + ::Text("CliFieldsSeveralValues");
    }
    text += '\n';
    for (std::size_t i = 0; i < field->SubFieldCount(); ++i) {
      const ABAddressBookField& sub = *field->SubField(i);
      text += subField + Padded(sub.ID(), kKeyWidth) + book.LocalizedFieldName(sub) + '\n';
    }
    for (const std::string& key : field->Labels()) {
      text += label + Padded(key, kKeyWidth) + book.LocalizedLabelText(key) + '\n';
    }
    if (!field->CustomLabel().empty()) {
      text += label + ::Text("CliFieldsAnyLabel") + '\n';
    }
  }
  return text;
}
