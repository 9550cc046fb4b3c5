#!/usr/bin/perl
# Prints every non-empty cell of the first sheet of a workbook, read with an
# independent reader (Spreadsheet::ParseExcel): one line per cell,
# "row<TAB>column<TAB>text as UTF-8 in hexadecimal", then "sheets<TAB>count".
use strict;
use warnings;
use Encode qw(encode_utf8);
use Spreadsheet::ParseExcel;

my $file = shift or die "usage: dump_xls.pl FILE\n";
my $book = Spreadsheet::ParseExcel->new()->parse($file)
    or die "cannot parse $file\n";
my $sheet = ($book->worksheets())[0] or die "no sheet in $file\n";
my ($rmin, $rmax) = $sheet->row_range();
my ($cmin, $cmax) = $sheet->col_range();
binmode STDOUT;
for my $r ($rmin .. $rmax) {
    for my $c ($cmin .. $cmax) {
        my $cell = $sheet->get_cell($r, $c) or next;
        my $text = $cell->value();
        next if !defined $text || $text eq '';
        print "$r\t$c\t", unpack('H*', encode_utf8($text)), "\n";
    }
}
print "sheets\t", scalar($book->worksheets()), "\n";
