#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <queue>
#include <regex>
#include <set>
#include <string>
#include <vector>

// Which folder may include which: reads the #include lines of a source tree, follows our own
// headers from file to file, and names every include that breaks a rule, with the chain of
// includes that leads to it.
namespace includerules
{
namespace fs = std::filesystem;

struct Rule
{
    std::string folder;                        // "webview/"
    std::vector<std::string> forbiddenFolders; // "editor/", reached directly or through other headers
    bool noGuiModules = false;                 // no JUCE module that needs juce_gui_basics
};

// The rooms of the plug-in: the processor does not know the editor; the page bridge knows neither,
// nor the view program's WebKit layer; the folders of the core library (HelmdeckCore, which
// the view program links without the plug-in) need no JUCE GUI module; and the theory core
// (music/) knows no other room (its CMake target has no JUCE either).
inline const std::vector<Rule>& helmdeckRules()
{
    static const std::vector<Rule> rules{
        {"processor/", {"editor/"}, false},
        {"webview/", {"editor/", "processor/", "viewprocess/"}, true},
        {"harmony/", {}, true},
        {"midi/", {}, true},
        {"json/", {}, true},
        {"shared/", {}, true},
        {"diagnostics/", {}, true},
        {"music/",
         {"processor/", "editor/", "webview/", "harmony/", "midi/", "shared/", "diagnostics/", "viewprocess/",
          "json/"},
         true},
    };
    return rules;
}

// The folders whose includes form the graph that must have no circles.
inline const std::vector<std::string>& helmdeckFolders()
{
    static const std::vector<std::string> folders{"processor/", "editor/", "webview/",     "harmony/",
                                                  "midi/",      "shared/", "diagnostics/", "viewprocess/",
                                                  "json/",      "music/"};
    return folders;
}

struct Include
{
    bool angled = false;
    std::string name;
};

// The #include lines of one file; lines inside block comments do not count.
inline std::vector<Include> includesOf(const fs::path& file)
{
    static const std::regex includeLine(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> result;
    std::ifstream in(file);
    std::string line;
    bool inComment = false;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r') // JUCE's own headers end their lines so
            line.pop_back();
        if (inComment)
        {
            const auto end = line.find("*/");
            if (end == std::string::npos)
                continue;
            inComment = false;
            line = line.substr(end + 2);
        }
        std::smatch match;
        if (std::regex_search(line, match, includeLine))
            result.push_back({match[1] == "<", match[2]});
        const auto open = line.rfind("/*");
        if (open != std::string::npos && line.find("*/", open) == std::string::npos)
            inComment = true;
    }
    return result;
}

// JUCE modules as their own declarations give them: a module's dependencies, all the way down.
class JuceModules
{
public:
    explicit JuceModules(fs::path modulesFolder) : folder(std::move(modulesFolder)) {}

    bool needsGui(const std::string& module)
    {
        const auto closure = dependenciesOf(module);
        return closure.count("juce_gui_basics") > 0;
    }

    // The module itself and everything it depends on.
    std::set<std::string> dependenciesOf(const std::string& module)
    {
        std::set<std::string> seen;
        std::vector<std::string> work{module};
        while (!work.empty())
        {
            const auto next = work.back();
            work.pop_back();
            if (!seen.insert(next).second)
                continue;
            for (const auto& dependency : declaredDependencies(next))
                work.push_back(dependency);
        }
        return seen;
    }

    bool exists(const std::string& module) const { return fs::exists(folder / module / (module + ".h")); }

private:
    std::vector<std::string> declaredDependencies(const std::string& module)
    {
        if (const auto cached = cache.find(module); cached != cache.end())
            return cached->second;
        std::vector<std::string> dependencies;
        std::ifstream in(folder / module / (module + ".h"));
        static const std::regex declaration(R"(^\s*dependencies:([^\r]*))");
        static const std::regex name(R"(juce_[a-z0-9_]+)");
        std::string line;
        while (std::getline(in, line))
        {
            std::smatch match;
            if (!std::regex_search(line, match, declaration))
                continue;
            const std::string list = match[1];
            for (auto it = std::sregex_iterator(list.begin(), list.end(), name); it != std::sregex_iterator();
                 ++it)
                dependencies.push_back(it->str());
            break;
        }
        cache[module] = dependencies;
        return dependencies;
    }

    fs::path folder;
    std::map<std::string, std::vector<std::string>> cache;
};

inline bool isSourceFile(const fs::path& path)
{
    const auto extension = path.extension().string();
    return extension == ".h" || extension == ".hpp" || extension == ".cpp" || extension == ".cc";
}

inline bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A source tree: every file of the given folders and the includes between them.
class SourceTree
{
public:
    SourceTree(fs::path rootFolder, const std::vector<std::string>& folders) : root(std::move(rootFolder))
    {
        for (const auto& folder : folders)
        {
            if (!fs::is_directory(root / folder))
                continue;
            for (const auto& entry : fs::recursive_directory_iterator(root / folder))
                if (entry.is_regular_file() && isSourceFile(entry.path()))
                    files.push_back(fs::relative(entry.path(), root).generic_string());
        }
        std::sort(files.begin(), files.end());
    }

    const std::vector<std::string>& allFiles() const { return files; }

    // Our header that a quoted include names, relative to the root; empty for one that is not
    // ours (generated, or a system header written with quotes).
    std::string resolve(const std::string& includingFile, const std::string& name) const
    {
        if (fs::is_regular_file(root / name))
            return fs::path(name).lexically_normal().generic_string();
        const auto beside = (fs::path(includingFile).parent_path() / name).lexically_normal();
        if (fs::is_regular_file(root / beside))
            return beside.generic_string();
        return {};
    }

    const std::vector<Include>& includes(const std::string& file)
    {
        auto found = cache.find(file);
        if (found == cache.end())
            found = cache.emplace(file, includesOf(root / file)).first;
        return found->second;
    }

private:
    fs::path root;
    std::vector<std::string> files;
    std::map<std::string, std::vector<Include>> cache;
};

// One line per broken rule and file: "webview/A.h -> shared/B.h -> processor/C.h: webview/ must
// not include processor/". The chain is the shortest one. Sorted.
inline std::vector<std::string> findViolations(const fs::path& root, const fs::path& juceModulesFolder,
                                               const std::vector<Rule>& rules)
{
    // Headers of any folder count on the way; they are read as the chains reach them.
    std::vector<std::string> folders;
    for (const auto& rule : rules)
        folders.push_back(rule.folder);
    SourceTree tree(root, folders);
    JuceModules modules(juceModulesFolder);
    std::set<std::string> violations;

    for (const auto& rule : rules)
    {
        for (const auto& start : tree.allFiles())
        {
            if (!startsWith(start, rule.folder))
                continue;

            // Breadth first, so the chain found first is a shortest one.
            std::map<std::string, std::string> cameFrom{{start, ""}};
            std::queue<std::string> work;
            work.push(start);
            std::set<std::string> reported;
            auto chainTo = [&cameFrom](std::string file)
            {
                std::vector<std::string> chain;
                for (; !file.empty(); file = cameFrom[file])
                    chain.push_back(file);
                std::string text;
                for (auto it = chain.rbegin(); it != chain.rend(); ++it)
                    text += (text.empty() ? "" : " -> ") + *it;
                return text;
            };

            while (!work.empty())
            {
                const auto file = work.front();
                work.pop();
                for (const auto& include : tree.includes(file))
                {
                    if (include.angled)
                    {
                        const auto module = include.name.substr(0, include.name.find('/'));
                        if (rule.noGuiModules && startsWith(module, "juce_") && modules.exists(module) &&
                            modules.needsGui(module) && reported.insert(module).second)
                            violations.insert(chainTo(file) + " -> <" + include.name + ">: " + rule.folder +
                                              " must not need the JUCE GUI modules");
                        continue;
                    }
                    const auto target = tree.resolve(file, include.name);
                    if (target.empty() || cameFrom.count(target) > 0)
                        continue;
                    cameFrom[target] = file;
                    for (const auto& forbidden : rule.forbiddenFolders)
                        if (startsWith(target, forbidden) && reported.insert(forbidden).second)
                            violations.insert(chainTo(target) + ": " + rule.folder + " must not include " +
                                              forbidden);
                    work.push(target);
                }
            }
        }
    }
    return {violations.begin(), violations.end()};
}

// The circles of the folder graph (a folder points at every folder whose header one of its
// files includes), each as its folders in order: "editor/ <-> processor/". Sorted.
inline std::vector<std::string> folderCircles(const fs::path& root, const std::vector<std::string>& folders)
{
    SourceTree tree(root, folders);
    auto folderOf = [&folders](const std::string& file) -> std::string
    {
        for (const auto& folder : folders)
            if (startsWith(file, folder))
                return folder;
        return {};
    };

    std::map<std::string, std::set<std::string>> edges;
    for (const auto& file : tree.allFiles())
        for (const auto& include : tree.includes(file))
            if (!include.angled)
                if (const auto target = folderOf(tree.resolve(file, include.name));
                    !target.empty() && target != folderOf(file))
                    edges[folderOf(file)].insert(target);

    // Tarjan's strongly connected components; each component of two or more folders is a circle.
    std::map<std::string, int> index, low;
    std::vector<std::string> stack;
    std::set<std::string> onStack;
    std::vector<std::string> circles;
    int counter = 0;
    std::function<void(const std::string&)> visit = [&](const std::string& folder)
    {
        index[folder] = low[folder] = counter++;
        stack.push_back(folder);
        onStack.insert(folder);
        for (const auto& next : edges[folder])
        {
            if (index.count(next) == 0)
            {
                visit(next);
                low[folder] = std::min(low[folder], low[next]);
            }
            else if (onStack.count(next) > 0)
            {
                low[folder] = std::min(low[folder], index[next]);
            }
        }
        if (low[folder] != index[folder])
            return;
        std::vector<std::string> component;
        std::string member;
        do
        {
            member = stack.back();
            stack.pop_back();
            onStack.erase(member);
            component.push_back(member);
        } while (member != folder);
        if (component.size() < 2)
            return;
        std::sort(component.begin(), component.end());
        std::string text;
        for (const auto& name : component)
            text += (text.empty() ? "" : " <-> ") + name;
        circles.push_back(text);
    };
    for (const auto& folder : folders)
        if (index.count(folder) == 0)
            visit(folder);
    std::sort(circles.begin(), circles.end());
    return circles;
}
} // namespace includerules
