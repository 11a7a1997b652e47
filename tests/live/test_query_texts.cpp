// The query texts of the live reader's steps 0-9, byte for byte as the reader's definition gives them (runs of
// blanks and trailing blanks included), for on-disk structures 12, 11, 10 and 9. The function argument query binds
// the function's name where the definition splices it; the procedure parameter query reads every procedure's
// parameters at once, where the definition asks per procedure (a scan of the whole table each on Firebird 3), and
// from structure 12 leaves out those of packaged procedures, which may share a standalone one's name. From
// structure 12 the tables query reads the relation's kind and the parameter query each parameter's null flag,
// domain mechanism and TYPE OF COLUMN, from 11 its default; below they read typed nulls. The bounds of every array
// come in one query. The character set query reads the database's description beside its set.
// Kept by hand: no golden update rewrites it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "live/IBDBExtract.h"

using namespace varenta;

namespace {

struct ObjectText {
    const char* name;
    const char* text;
    // Below structure 10 the one line selecting a precision reads a typed null in its place.
    const char* olderPrecisionLine;
    // Below structure 12 (and 11) each first text is replaced by its second: columns and filters that came later.
    std::vector<std::pair<const char*, const char*>> below12 = {};
    std::vector<std::pair<const char*, const char*>> below11 = {};
};

// clang-format off
// Name, text for on-disk structure 12 and later, and the text below 10 where it differs (nullptr: the same).
const ObjectText kObjectTexts[] = {
    {"character set",
         "select RDB$CHARACTER_SET_NAME, RDB$DESCRIPTION from Rdb$DataBase",
         nullptr},
    {"functions",
         "select * from rdb$Functions where (rdb$system_flag<>1 or rdb$system_flag is null) order by Rdb$Function_Name ",
         nullptr},
    {"function arguments",
         "Select A.Rdb$Field_Type, A.Rdb$Field_Length, A.Rdb$Field_Scale,\n"
         "A.Rdb$Field_Sub_Type, A.Rdb$Character_Set_ID, A.Rdb$Mechanism,\n"
         "A.Rdb$Argument_Position,\n"
         "A.Rdb$Field_Precision,\n"
         "(Select C.RDB$Character_Set_Name from Rdb$Character_Sets C\n"
         "where C.Rdb$Character_Set_ID=A.Rdb$Character_Set_ID) RDB$Character_Set_Name,\n"
         "(Select C.RDB$Bytes_Per_Character from Rdb$Character_Sets C\n"
         "where C.Rdb$Character_Set_ID=A.Rdb$Character_Set_ID) RDB$Bytes_Per_Character\n"
         "from Rdb$Function_Arguments A\n"
         "where A.Rdb$Function_Name=:FUNCTION_NAME\n"
         "Order by A.Rdb$Argument_Position",
         "Cast(Null as SmallInt) Rdb$Field_Precision,"},
    {"domains",
         "select F.*, (Select C.Rdb$Character_Set_Name from Rdb$Character_Sets C where C.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID) RDB$CHARACTER_SET_NAME, (Select C1.Rdb$Collation_Name from Rdb$Collations C1 where C1.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID and C1.Rdb$Collation_ID=F.Rdb$Collation_ID) RDB$COLLATION_NAME from RDB$fields F where (F.rdb$system_flag<>1 or F.rdb$system_flag is null) and (F.rdb$field_name not like 'RDB$%') order by F.rdb$field_name ",
         nullptr},
    {"dimensions",
         "select RDB$FIELD_NAME, RDB$LOWER_BOUND, RDB$UPPER_BOUND from RDB$FIELD_DIMENSIONS\n"
         "order by RDB$FIELD_NAME, RDB$DIMENSION",
         nullptr},
    {"tables",
         "select RDB$Relation_Name, rdb$description, RDB$EXTERNAL_FILE, RDB$RELATION_TYPE from rdb$relations where (rdb$system_flag <> 1 or Rdb$System_Flag is null) and Rdb$View_BLR is null order by rdb$relation_name ",
         nullptr,
         {{"RDB$RELATION_TYPE", "Cast(Null as SmallInt) RDB$RELATION_TYPE"}}},
    {"table fields",
         "Select R.Rdb$Field_Name, R.rdb$field_position,\n"
         "R.Rdb$default_Value,R.Rdb$default_source,\n"
         " R.Rdb$null_flag, R.Rdb$collation_ID,\n"
         "F.Rdb$Character_Set_ID F_Character_Set_ID,\n"
         "R.Rdb$DESCRIPTION,\n"
         "F.Rdb$field_name F_Fld_Name,\n"
         "F.Rdb$field_type,\n"
         "F.Rdb$field_length F_Fld_length,\n"
         "F.Rdb$character_length F_chr_length,\n"
         "F.Rdb$field_sub_type F_Fld_sub_type,\n"
         "F.Rdb$Segment_Length F_Segment_Length,\n"
         "F.Rdb$VALIDATION_Source F_VALIDATION_SOURCE,\n"
         "F.Rdb$default_Value F_DEFAULT_VALUE,\n"
         "F.Rdb$default_Source F_DEFAULT_SOURCE,\n"
         "F.Rdb$COMPUTED_Source,\n"
         "F.RDB$FIELD_PRECISION,\n"
         "F.Rdb$Field_Scale F_Field_Scale,\n"
         "(Select C1.Rdb$Collation_Name from Rdb$Collations C1\n"
         "where C1.Rdb$Collation_ID=R.Rdb$Collation_ID\n"
         "and C1.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID) Rdb$Collation_Name,\n"
         "F.Rdb$Collation_ID F_Collation_ID,\n"
         "(Select C3.Rdb$Collation_Name from Rdb$Collations C3\n"
         "where C3.Rdb$Collation_ID=F.Rdb$Collation_ID\n"
         "and C3.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID) F_Collation_Name,\n"
         "(Select C2.Rdb$Character_Set_Name from Rdb$Character_Sets C2\n"
         "where C2.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID) Rdb$Character_Set_Name\n"
         "from rdb$Relation_Fields R, RDB$FIELDS F\n"
         "where R.Rdb$Relation_Name = :RDB$RELATION_NAME and F.rdb$field_name=R.Rdb$field_source\n"
         "order by R.rdb$field_position, R.rdb$field_name",
         "Cast(Null as SmallInt) RDB$FIELD_PRECISION,"},
    {"views",
         "select R.Rdb$Relation_Name, R.Rdb$View_Source, R.Rdb$Description from Rdb$Relations R where (R.Rdb$System_Flag <> 1 or R.Rdb$System_Flag is Null) and not R.Rdb$View_BLR is null and R.Rdb$Flags = 1 Order by R.Rdb$Relation_Name ",
         nullptr},
    {"view fields",
         "Select R.Rdb$Field_Name, R.Rdb$Field_Position, R.Rdb$Field_Source\n"
         "from Rdb$Relation_Fields R\n"
         "where R.Rdb$Relation_Name = :NAME\n"
         "order by R.Rdb$Field_Position, R.Rdb$Field_Name",
         nullptr},
    {"view field source",
         "Select Rdb$Relation_Name, Rdb$Field_Name\n"
         "from Rdb$Relation_Fields\n"
         "where Rdb$Field_Source = :FIELD_SOURCE",
         nullptr},
    {"generators",
         "select * from rdb$generators where (Rdb$System_Flag <> 1 or Rdb$System_Flag is Null) order by rdb$generator_name ",
         nullptr},
    {"procedures",
         "select * from rdb$procedures where (Rdb$System_Flag <> 1 or Rdb$System_Flag is Null) order by rdb$procedure_name ",
         nullptr},
    {"procedure parameters",
         "select P.RDB$PROCEDURE_NAME,\n"
         "P.RDB$PARAMETER_NAME,\n"
         "P.RDB$PARAMETER_TYPE,\n"
         "P.RDB$PARAMETER_NUMBER,\n"
         "P.RDB$DESCRIPTION,\n"
         "P.RDB$FIELD_SOURCE,\n"
         "P.RDB$DEFAULT_SOURCE,\n"
         "P.RDB$NULL_FLAG, P.RDB$PARAMETER_MECHANISM, P.RDB$RELATION_NAME, P.RDB$FIELD_NAME,\n"
         "F.RDB$FIELD_TYPE F_FLD_TYPE,\n"
         "F.RDB$FIELD_LENGTH F_FLD_LENGTH,\n"
         "F.RDB$CHARACTER_LENGTH F_CHR_LENGTH,\n"
         "F.RDB$FIELD_SUB_TYPE F_FLD_SUB_TYPE,\n"
         "F.RDB$SEGMENT_LENGTH F_SEGMENT_LENGTH,\n"
         "F.RDB$FIELD_PRECISION F_FLD_PRECISION,\n"
         "F.RDB$FIELD_SCALE F_FLD_SCALE,\n"
         "F.RDB$Character_Set_ID,\n"
         "F.RDB$Collation_ID,\n"
         "(Select C1.Rdb$Collation_Name from Rdb$Collations C1\n"
         "where C1.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID\n"
         "and C1.Rdb$Collation_ID=F.Rdb$Collation_ID) Rdb$Collation_Name,\n"
         "(Select C2.Rdb$Character_Set_Name from Rdb$Character_Sets C2\n"
         "where C2.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID) Rdb$Character_Set_Name\n"
         "from rdb$procedure_parameters P, rdb$fields F\n"
         "where F.rdb$field_name=P.rdb$field_source and P.rdb$package_name is null\n"
         "Order by P.rdb$procedure_name, P.rdb$parameter_type, P.rdb$parameter_number",
         "Cast(Null as SmallInt) F_FLD_PRECISION,",
         {{"P.RDB$NULL_FLAG, P.RDB$PARAMETER_MECHANISM, P.RDB$RELATION_NAME, P.RDB$FIELD_NAME,",
           "Cast(Null as SmallInt) RDB$NULL_FLAG, Cast(Null as SmallInt) RDB$PARAMETER_MECHANISM, "
           "Cast(Null as Char(31)) RDB$RELATION_NAME, Cast(Null as Char(31)) RDB$FIELD_NAME,"},
          {" and P.rdb$package_name is null", ""}},
         {{"P.RDB$DEFAULT_SOURCE,", "Cast(Null as VarChar(1)) RDB$DEFAULT_SOURCE,"}}},
    {"triggers",
         "select * from rdb$triggers T where (T.rdb$system_flag <> 1 or T.rdb$system_flag is Null) and NOT EXISTS (SELECT * FROM RDB$CHECK_CONSTRAINTS CHK WHERE T.RDB$TRIGGER_NAME = CHK.RDB$TRIGGER_NAME) order by T.rdb$trigger_name ",
         nullptr},
    {"indices",
         "Select * from RDB$Indices I where Not Exists (select RC.Rdb$Constraint_Name from Rdb$Relation_Constraints RC where RC.Rdb$Index_Name=I.Rdb$Index_Name) and I.rdb$index_name not like 'RDB$%' Order By I.rdb$index_name ",
         nullptr},
    {"index segments",
         "select * from rdb$index_segments\n"
         "where rdb$index_name=:RDB$INDEX_NAME\n"
         "order by rdb$field_position",
         nullptr},
    {"exceptions",
         "select * from rdb$exceptions\n"
         "where (rdb$system_flag = 0 or rdb$system_flag is null)\n"
         "order by rdb$exception_name",
         nullptr},
};
// clang-format on

// The expected text below structure 10: the precision line of the newer text replaced by the older one.
std::string OlderText(const ObjectText& Expected) {
    std::string text = Expected.text;
    if (!Expected.olderPrecisionLine) return text;
    const std::size_t at =
        text.find("PRECISION,") != std::string::npos ? text.find("PRECISION,") : text.find("Precision,");
    const std::size_t begin = text.rfind('\n', at) + 1;
    const std::size_t end = text.find('\n', at);
    return text.substr(0, begin) + Expected.olderPrecisionLine + text.substr(end);
}

TEST(LiveQueryTexts, StepsZeroToNineMatchTheirDefinitionByteForByte) {
    for (const int ods : {12, 11, 10, 9}) {
        std::map<std::string, std::string> texts;
        for (const auto& [name, text] : TIBDBExtract::QueryTexts(ods)) texts[name] = text;
        for (const ObjectText& expected : kObjectTexts) {
            ASSERT_TRUE(texts.count(expected.name)) << expected.name;
            std::string text = ods >= 10 ? std::string(expected.text) : OlderText(expected);
            auto replace = [&](const std::vector<std::pair<const char*, const char*>>& Pairs) {
                for (const auto& [from, to] : Pairs) {
                    const std::size_t at = text.find(from);
                    ASSERT_NE(at, std::string::npos) << expected.name << ": " << from;
                    text.replace(at, std::strlen(from), to);
                }
            };
            if (ods < 12) replace(expected.below12);
            if (ods < 11) replace(expected.below11);
            EXPECT_EQ(texts[expected.name], text) << "ODS " << ods << ": " << expected.name;
        }
    }
}

} // namespace
