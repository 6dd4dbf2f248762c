// Checks of the installation's files, so that a missing, unreadable or malformed file is
// named with its reason instead of surfacing later as "not in the catalogue" or as an
// empty model.
#pragma once

#include <string>

class CModelParameter;
class CString;

// Empty when the file reads as an XML document; otherwise why not ("is missing",
// "cannot be read: Permission denied", "is not well-formed XML: line 3, column 7: ...").
std::string XmlFileProblem(const CString& path);

// Empty when the model definition just read from path built something; otherwise why it
// holds no model (the file, its root element).
std::string ModelProblem(CModelParameter& model, const CString& path);

// Reads the model definition at path into model and checks it; throws CommandFailure
// naming the file and the reason when it does not load.
void LoadModelDefinition(CModelParameter& model, const CString& path);

// Throws CommandFailure when a model the start-up loaded from path did not load.
void RequireLoadedModel(CModelParameter& model, const CString& path);
