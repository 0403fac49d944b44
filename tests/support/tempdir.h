#pragma once
// A folder of its own for one test, made with mkdtemp so that tests running at the same time
// never meet, and removed with everything in it afterwards.

#include <string>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Dir() const { return dir_; }
    // `name` inside the folder; `name` may hold any bytes but "/" and NUL.
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};
