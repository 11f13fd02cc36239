#include "cli/FieldCatalogue.h"

#include "mapping/ABAddressBook.h"

namespace {

// IDs and keys are ASCII, so padding them by bytes lines the texts up.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) {
    text.append(width - text.size(), ' ');
  }
  return text;
}

constexpr std::size_t kIdWidth = 22;
constexpr std::size_t kKeyWidth = 20;

}  // namespace

std::string FieldCatalogue::Text(const ABAddressBook& book) {
  std::string text =
      "Fields of the " + book.Name() +
      " that a map file can link, each with its name in\n"
      "the current language. A link's ID is a field ID; its Label is one of the field's\n"
      "label keys, or any other text, which is stored as written. A field with sub-fields\n"
      "is linked through one inner link per sub-field.\n\n";
  for (const ABAddressBookField::Pointer& field : book.Fields()) {
    text += Padded(field->ID(), kIdWidth) + book.LocalizedFieldName(*field);
    if (field->Multiple()) {
      text += " (several values)";
    }
    text += '\n';
    for (std::size_t i = 0; i < field->SubFieldCount(); ++i) {
      const ABAddressBookField& subField = *field->SubField(i);
      text += "    sub-field " + Padded(subField.ID(), kKeyWidth) +
              book.LocalizedFieldName(subField) + '\n';
    }
    for (const std::string& label : field->Labels()) {
      text += "    label     " + Padded(label, kKeyWidth) + book.LocalizedLabelText(label) + '\n';
    }
    if (!field->CustomLabel().empty()) {
      text += "    label     (any other text, stored as written)\n";
    }
  }
  return text;
}
