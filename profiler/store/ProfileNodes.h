#pragma once

#include "PatchChart.h"
#include "PathString.h"
#include "TreeChange.h"

#include "imaging/ProfileDataFormats.h"
#include "platform/DevMode.h"
#include "platform/DeviceContext.h"
#include "scanner/ScannerHandle.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The profile builder's view of the data tree: printers, the scanners used
// with each printer, and the modes of each printer and scanner pair. Nodes
// are shared between the tree and the wizard's choices, so a node taken out
// of the tree stays valid for whoever still holds it.
class CProfileNode;
using CNodeList = std::vector<std::shared_ptr<CProfileNode>>;

class CProfileNode {
public:
    CProfileNode() = default;
    explicit CProfileNode(std::string name) : name_(std::move(name)) { }
    virtual ~CProfileNode() = default;
    CProfileNode(const CProfileNode&) = delete;
    CProfileNode& operator=(const CProfileNode&) = delete;

    virtual const std::string& GetName() const { return name_; }
    virtual void Assign(const CProfileNode& other) { name_ = other.name_; }
    // Writes the node's files as one step of `change`; throws StoreError.
    virtual void Save(const CPathString& path, TreeChange& change);
    // Removes the node's files from the tree, under the tree's lock, whatever
    // they hold; throws StoreError and then leaves them as they were.
    virtual void Delete();
    // The child's Delete, then its removal from the list; 0 when the node is
    // not a child.
    virtual int RemoveChild(CProfileNode* node);
    virtual void Open(const CPathString& path) = 0;
    virtual void LoadChildren() { children_.clear(); }

    const CPathString& GetPath() const { return path_; }
    void SetPath(CPathString path) { path_ = std::move(path); }
    void EnsureChildren();
    void GetChildren(CNodeList& list);
    // The first child of exactly this name.
    std::shared_ptr<CProfileNode> FindChild(std::string_view name);
    // Appended unless the list holds it; true when it was appended.
    bool AddChild(const std::shared_ptr<CProfileNode>& node);
    // Out of the list without deleting its files.
    void DetachChild(const CProfileNode* node);

protected:
    std::string name_;
    CPathString path_;
    CNodeList children_;
};

class CModeNode : public CProfileNode {
public:
    CModeNode() = default;
    explicit CModeNode(std::string name) : CProfileNode(std::move(name)) { }
    explicit CModeNode(const CProfileNode& other) : CProfileNode(other.GetName()) { }

    void Save(const CPathString& path, TreeChange& change) override;
    void Delete() override;
    void Open(const CPathString& path) override { path_ = path; }

    void SetPrinterDC(std::unique_ptr<platform::DeviceContext> dc) { printerDC_ = std::move(dc); }
    platform::DeviceContext* GetPrinterDC() const { return printerDC_.get(); }
    void SetDevMode(std::optional<platform::DevModeRecord> devMode) { devMode_ = std::move(devMode); }
    const std::optional<platform::DevModeRecord>& GetDevMode() const { return devMode_; }

    PatchChart chart;

private:
    std::unique_ptr<platform::DeviceContext> printerDC_;
    std::optional<platform::DevModeRecord> devMode_;
};

class CDeviceNode : public CProfileNode {
public:
    using CProfileNode::CProfileNode;
};

class CScannerNode : public CDeviceNode {
public:
    CScannerNode() = default;
    explicit CScannerNode(std::string name) : CDeviceNode(std::move(name)) { }

    // Writes the description file when it does not exist yet, from what
    // DescribeFrom took.
    void Save(const CPathString& path, TreeChange& change) override;
    void Delete() override;
    void Open(const CPathString& path) override;
    void LoadChildren() override { LoadModes(); }

    const std::string& GetSourceName() const { return sourceText_; }
    void SetSourceName(std::string sourceText) { sourceText_ = std::move(sourceText); }
    bool IsTwain() const { return twain_; }
    void SetTwain(bool twain) { twain_ = twain; }
    // The installation's description file that the scanner list named for
    // this scanner (a driver scanner's model, a mapped TWAIN source), by
    // which the copier finds the pair's files; empty when there is none.
    const std::string& GetDescriptionFile() const { return descriptionFile_; }
    void SetDescriptionFile(std::string fileName) { descriptionFile_ = std::move(fileName); }
    void LoadModes();
    // A new handle on this scanner, for the caller.
    std::unique_ptr<ScannerHandle> CreateScanner() const;
    // The resolutions and the maximum scan area for the description file,
    // from a scanner that is already open (a second open would find it busy).
    void DescribeFrom(ScannerHandle& scanner);

private:
    std::string sourceText_;
    std::string descriptionFile_;
    bool twain_ = true;
    std::optional<datatree::ScannerDescription> description_;
};

class CPrinterNode : public CDeviceNode {
public:
    CPrinterNode() = default;
    explicit CPrinterNode(std::string name) : CDeviceNode(std::move(name)) { }

    // Creates the folder and writes caps.dat (unless it already says so).
    void Save(const CPathString& folder, TreeChange& change) override;
    // Only a folder directly inside the profile root is removed, and only its
    // files, never anything below it.
    void Delete() override;
    void Open(const CPathString& folder) override;
    void LoadChildren() override { LoadScanners(); }

    const std::string& GetDriver() const { return driver_; }
    void SetDriver(std::string driver) { driver_ = std::move(driver); }
    const std::string& GetPort() const { return port_; }
    void SetPort(std::string port) { port_ = std::move(port); }
    void LoadScanners();

private:
    std::string driver_;
    std::string port_;
};

// A scanner description file: named by its line 2, its path the file name.
class CCatalogNode : public CProfileNode {
public:
    CCatalogNode(std::string name, std::string fileName) : CProfileNode(std::move(name))
    {
        path_ = std::move(fileName);
    }
    void Open(const CPathString&) override { }
};

// Folder listings in name order, "." and ".." left out.
class CDirEntryIterator {
public:
    // Every entry of `folder` whose name ends in `extension` (any case; empty
    // for all).
    explicit CDirEntryIterator(const std::filesystem::path& folder, std::string_view extension = {});
    virtual ~CDirEntryIterator() = default;
    bool Next(std::string& name);

protected:
    virtual bool Accepts(const std::string&) const { return true; }

private:
    std::filesystem::path folder_;
    std::vector<std::string> names_;
    std::size_t next_ = 0;
    bool listed_ = false;
    std::string extension_;
};

// Every entry but caps.dat.
class CScannerFileIterator : public CDirEntryIterator {
public:
    using CDirEntryIterator::CDirEntryIterator;

protected:
    bool Accepts(const std::string& name) const override;
};

// The folders whose caps.dat begins with the version-2 line.
class CPrinterFolderIterator : public CDirEntryIterator {
public:
    explicit CPrinterFolderIterator(const std::filesystem::path& root) : CDirEntryIterator(root), root_(root) { }

protected:
    bool Accepts(const std::string& name) const override;

private:
    std::filesystem::path root_;
};
