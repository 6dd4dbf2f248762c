// A product a person names on the command line (test list PRODUCT, paths --product,
// identify --model, ...), one rule for every command: the name matches a name of the
// installation's product list whatever its letter case (blanks around it ignored) and is
// used as the list spells it; a name the list does not hold is a bad command line (exit 2)
// that suggests the nearest installed product.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

class CDeviceInfo;
class Session;

struct ListedProduct {
    std::string name;                       // as the product list spells it: "LF400", "PZ400"
    const CDeviceInfo* pProduct = nullptr;  // its entry in the session's catalogue
};

// Reads the product list (Session::LoadCatalogue) and finds typed in it; throws
// CommandFailure (exit 2) naming the list and the nearest installed product otherwise.
ListedProduct FindListedProduct(Session& session, const std::string& typed);

// Marks a command-line option or positional as taking a product: its help shows PRODUCT.
CLI::Option* TakesProduct(CLI::Option* option);
