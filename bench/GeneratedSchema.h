// Generated scripts of large schemas for the benchmarks: a master of N tables as such a schema holds them, a target
// that differs from it in a few columns of every table, and a script of nothing but generators.
#pragma once

#include <cstddef>
#include <string>

namespace vbench {

// A dialect 3 script of Tables tables T0.. of 20 columns (ID, REF, C2..C19), then a primary key on ID and a
// foreign key from REF to the next table for each, two indices per table and a grant on each of the first half of
// the tables. The target variant differs in every table: C5 is VARCHAR(20) where the master has VARCHAR(30), C6
// defaults to 1 where the master says 0, and C19 is missing. CRLF line ends, as scripts from Windows come.
inline std::string TablesScript(int Tables, bool Target) {
    std::string s = "SET SQL DIALECT 3;\r\n";
    for (int t = 0; t < Tables; ++t) {
        s += "CREATE TABLE T" + std::to_string(t) + " (ID INTEGER NOT NULL, REF INTEGER";
        for (int c = 2; c < 20; ++c) {
            if (Target && c == 19) break;
            s += ", C" + std::to_string(c);
            if (Target && c == 5)
                s += " VARCHAR(20)";
            else if (Target && c == 6)
                s += " NUMERIC(15,2) DEFAULT 1";
            else
                s += c % 3 ? " VARCHAR(30)" : " NUMERIC(15,2) DEFAULT 0";
        }
        s += ");\r\n";
    }
    for (int t = 0; t < Tables; ++t) s += "ALTER TABLE T" + std::to_string(t) + " ADD PRIMARY KEY (ID);\r\n";
    for (int t = 0; t < Tables; ++t)
        s += "ALTER TABLE T" + std::to_string(t) + " ADD FOREIGN KEY (REF) REFERENCES T" +
             std::to_string((t + 1) % Tables) + " (ID);\r\n";
    for (int t = 0; t < Tables; ++t) {
        s += "CREATE INDEX I" + std::to_string(t) + "_A ON T" + std::to_string(t) + " (C2);\r\n";
        s += "CREATE DESC INDEX I" + std::to_string(t) + "_B ON T" + std::to_string(t) + " (C3, C4);\r\n";
    }
    for (int g = 0; g < Tables / 2; ++g)
        s += "GRANT SELECT ON T" + std::to_string(g) + " TO U" + std::to_string(g % 50) + ";\r\n";
    return s;
}

// Tables tables T0.. of 20 columns (ID, C1..C19) with a primary key, as dialect 0 InterBase/Firebird, 1 SQL
// Anywhere or 2 MySQL script. The target variant differs in every table: C1 is 20 characters where the master has
// 40, C2 defaults to 1 where the master says 2, and C19 is missing. LF line ends.
inline std::string CompareScript(int Tables, bool Target, int Dialect) {
    const bool sa = Dialect == 1;
    const char* end = Dialect == 1 ? ")\ngo\n" : ");\n";
    std::string s = Dialect == 0 ? "SET SQL DIALECT 3;\n" : "";
    for (int t = 0; t < Tables; ++t) {
        s += "CREATE TABLE T" + std::to_string(t) + " (ID INTEGER NOT NULL";
        for (int c = 1; c < 20; ++c) {
            if (Target && c == 19) break;
            s += ", C" + std::to_string(c);
            const char* text = sa ? " CHAR" : " VARCHAR";
            if (c == 1)
                s += std::string(text) + (Target ? "(20)" : "(40)");
            else if (c == 2)
                s += Target ? " INTEGER DEFAULT 1" : " INTEGER DEFAULT 2";
            else
                s += c % 3 ? std::string(text) + "(30)" : std::string(" NUMERIC(15,2)");
        }
        s += std::string(", PRIMARY KEY (ID)") + end;
    }
    return s;
}

// CREATE GENERATOR G0; G1; ... one a line, as many as fit in Bytes.
inline std::string GeneratorsScript(std::size_t Bytes) {
    std::string s = "SET SQL DIALECT 3;\r\n";
    s.reserve(Bytes);
    for (long n = 0;; ++n) {
        const std::string line = "CREATE GENERATOR G" + std::to_string(n) + ";\r\n";
        if (s.size() + line.size() > Bytes) break;
        s += line;
    }
    return s;
}

} // namespace vbench
