/*
 * Checks model definition files before and after loading. XmlFileProblem looks at the file with
 * stat, an open and an XML parse. ModelProblem spots a parsed model that built nothing.
 * LoadModelDefinition and RequireLoadedModel turn either result into a CommandFailure naming the
 * file.
 */
#include "InstallationCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Output.h"
#include "model/ModelParameter.h"
#include "utillib/XmlReader.h"

std::string XmlFileProblem(const CString& path) {
    const std::string file = path.ToUtf8();
    struct stat st{};
    // ENOENT gives "is missing"; any other stat error gives its strerror text.
    if (stat(file.c_str(), &st) != 0) return errno == ENOENT ? "is missing" : std::string("cannot be read: ") + std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "is a folder, not a file";
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    // Opening and closing the file tests read permission, which stat alone does not.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string("cannot be read: ") + std::strerror(errno);
    ::close(fd);
    CXmlReader reader;
    // Parsing comes last, so a parse error is reported only for a file that exists and opens.
    if (!reader.Open(path)) return "is not well-formed XML: " + reader.GetError().ToUtf8();
    return std::string();
}

std::string ModelProblem(CModelParameter& model, const CString& path) {
    bool anyPage = false;
    // The model counts as loaded when any page is active, a parameter or data-type list exists, or
    // the DTC list has entries.
    for (int i = 0; i < CModelParameter::PAGE_COUNT; ++i) anyPage = anyPage || model.GetPageActive(i);
    if (anyPage || model.GetParamList() || model.GetDataTypeList() || !model.GetDTCList()->IsEmpty()) return std::string();
    CXmlReader reader;
    CString root;
    // The root name is read only for the message; if this second open fails, it stays empty and
    // the message shows "<>".
    if (reader.Open(path) && reader.SetFirstChild()) reader.GetNodeName(root);
    return "holds no model definition: nothing under its root element <" + root.ToUtf8() +
           "> is a section of a model (pages, parameters, data types, DTCs)";
}

void LoadModelDefinition(CModelParameter& model, const CString& path) {
    if (const std::string problem = XmlFileProblem(path); !problem.empty())
        throw CommandFailure("the model definition " + path.ToUtf8() + " " + problem);
    // After a successful read, RequireLoadedModel checks the file and the model's content again.
    if (!model.ReadParameter(path)) throw CommandFailure("the model definition " + path.ToUtf8() + " cannot be read");
    RequireLoadedModel(model, path);
}

void RequireLoadedModel(CModelParameter& model, const CString& path) {
    if (const std::string problem = XmlFileProblem(path); !problem.empty())
        throw CommandFailure("the model definition " + path.ToUtf8() + " " + problem);
    if (const std::string problem = ModelProblem(model, path); !problem.empty())
        throw CommandFailure("the model definition " + path.ToUtf8() + " " + problem);
}
